<?xml version='1.0' encoding='utf-8'?>
<TS version="2.1" language="de_DE">
<context>
    <name>HMAppDelegate</name>
    <message>
        <source>None</source>
        <translation>Keines</translation>
    </message>
    <message>
        <source>Return</source>
        <translation>Eingabe</translation>
    </message>
    <message>
        <source>Tab</source>
        <translation>Tab</translation>
    </message>
    <message>
        <source>Backspace</source>
        <translation>Rücktaste</translation>
    </message>
    <message>
        <source>Esc</source>
        <translation>Esc</translation>
    </message>
    <message>
        <source>Space</source>
        <translation>Leertaste</translation>
    </message>
    <message>
        <source>Ctrl</source>
        <translation>Strg</translation>
    </message>
    <message>
        <source>Alt</source>
        <translation>Alt</translation>
    </message>
    <message>
        <source>Shift</source>
        <translation>Umschalt</translation>
    </message>
    <message>
        <source>Super</source>
        <translation>Super</translation>
    </message>
    <message>
        <source>Works from any app. Needs at least one of Ctrl, Alt or Super, or an F key.</source>
        <translation>Funktioniert in jeder App. Braucht mindestens Strg, Alt oder Super, oder eine F-Taste.</translation>
    </message>
    <message>
        <source>Works from any app. Needs at least one of Command, Option or Control, or an F key.</source>
        <translation>Funktioniert in jeder App. Braucht mindestens Befehl, Wahl oder Control, oder eine F-Taste.</translation>
    </message>
    <message>
        <source>Add Ctrl, Alt or Super, or use an F key.</source>
        <translation>Nehmen Sie Strg, Alt oder Super dazu, oder eine F-Taste.</translation>
    </message>
    <message>
        <source>Add Command, Option or Control, or use an F key.</source>
        <translation>Nehmen Sie Befehl, Wahl oder Control dazu, oder eine F-Taste.</translation>
    </message>
    <message>
        <source>No shortcut. Click the tray icon to clear notifications.</source>
        <translation>Kein Tastenkürzel. Klicken Sie auf das Symbol im Systembereich, um Benachrichtigungen zu schließen.</translation>
    </message>
    <message>
        <source>No shortcut. Click the menu bar icon to clear notifications.</source>
        <translation>Kein Tastenkürzel. Klicken Sie auf das Symbol in der Menüleiste, um Benachrichtigungen zu schließen.</translation>
    </message>
    <message>
        <source>Click the tray icon to clear notifications.</source>
        <translation>Klicken Sie auf das Symbol im Systembereich, um Benachrichtigungen zu schließen.</translation>
    </message>
    <message>
        <source>Click the menu bar icon to clear notifications.</source>
        <translation>Klicken Sie auf das Symbol in der Menüleiste, um Benachrichtigungen zu schließen.</translation>
    </message>
    <message>
        <source>Press %1 or click the tray icon to clear notifications.</source>
        <translation>Drücken Sie %1 oder klicken Sie auf das Symbol im Systembereich, um Benachrichtigungen zu schließen.</translation>
    </message>
    <message>
        <source>Press %1 or click the menu bar icon to clear notifications.</source>
        <translation>Drücken Sie %1 oder klicken Sie auf das Symbol in der Menüleiste, um Benachrichtigungen zu schließen.</translation>
    </message>
    <message>
        <source>Assistive Technologies</source>
        <translation>Hilfstechnologien</translation>
    </message>
    <message>
        <source>Accessibility</source>
        <translation>Bedienungshilfen</translation>
    </message>
    <message>
        <source>On</source>
        <translation>Ein</translation>
    </message>
    <message>
        <source>Off</source>
        <translation>Aus</translation>
    </message>
    <message>
        <source>Allowed</source>
        <translation>Erlaubt</translation>
    </message>
    <message>
        <source>Not allowed yet</source>
        <translation>Noch nicht erlaubt</translation>
    </message>
    <message>
        <source>Turn On Assistive Technologies</source>
        <translation>Hilfstechnologien einschalten</translation>
    </message>
    <message>
        <source>Set Up Accessibility</source>
        <translation>Bedienungshilfen einrichten</translation>
    </message>
    <message>
        <source>Allow Accessibility</source>
        <translation>Bedienungshilfen erlauben</translation>
    </message>
    <message>
        <source>%1 Settings</source>
        <translation>Einstellungen – %1</translation>
    </message>
    <message>
        <source>Shortcut</source>
        <translation>Tastenkürzel</translation>
    </message>
    <message>
        <source>Record Shortcut</source>
        <translation>Tastenkürzel aufnehmen</translation>
    </message>
    <message>
        <source>Clear</source>
        <translation>Entfernen</translation>
    </message>
    <message>
        <source>Close Shortcuts Automation Banners</source>
        <translation>Banner von Kurzbefehl-Automationen schließen</translation>
    </message>
    <message>
        <source>Open at Login</source>
        <translation>Beim Anmelden öffnen</translation>
    </message>
    <message>
        <source>%1 clears notification banners by pressing their close buttons for you. The desktop calls this assistive technologies. It only looks at the notification server's bubbles, and nothing leaves your computer.</source>
        <translation>%1 schließt Benachrichtigungen, indem es für Sie deren Schließen-Knöpfe drückt. Der Desktop nennt das Hilfstechnologien. Es sieht nur die Blasen des Benachrichtigungsdienstes an, und nichts verlässt Ihren Computer.</translation>
    </message>
    <message>
        <source>1. Turn on assistive technologies in the desktop's accessibility settings, or run:
%1
2. Come back here. This window updates by itself.</source>
        <translation>1. Schalten Sie die Hilfstechnologien in den Barrierefreiheits-Einstellungen des Desktops ein, oder führen Sie aus:
%1
2. Kommen Sie hierher zurück. Dieses Fenster aktualisiert sich von selbst.</translation>
    </message>
    <message>
        <source>The switch is org.a11y.Status.IsEnabled on the session bus. It needs the desktop's accessibility bus (at-spi2-core) to be running.</source>
        <translation>Der Schalter ist org.a11y.Status.IsEnabled auf dem Sitzungsbus. Dafür muss der Barrierefreiheits-Bus des Desktops (at-spi2-core) laufen.</translation>
    </message>
    <message>
        <source>Waiting for assistive technologies…</source>
        <translation>Warte auf Hilfstechnologien …</translation>
    </message>
    <message>
        <source>Check Again</source>
        <translation>Erneut prüfen</translation>
    </message>
    <message>
        <source>%1 clears notification banners by pressing their close buttons for you. macOS calls this Accessibility access. It only looks at Notification Center, and nothing leaves your Mac.</source>
        <translation>%1 schließt Benachrichtigungen, indem es für Sie deren Schließen-Knöpfe drückt. macOS nennt das Zugriff auf die Bedienungshilfen. Es sieht nur die Mitteilungszentrale an, und nichts verlässt Ihren Mac.</translation>
    </message>
    <message>
        <source>1. Click Open Accessibility Settings.
2. Turn on %1 in the list.
3. Come back here. This window updates by itself.</source>
        <translation>1. Klicken Sie auf „Bedienungshilfen öffnen“.
2. Schalten Sie %1 in der Liste ein.
3. Kommen Sie hierher zurück. Dieses Fenster aktualisiert sich von selbst.</translation>
    </message>
    <message>
        <source>Already on, but it still asks? Select %1 in the list, remove it with the minus button, then click Open Accessibility Settings again and turn it on.</source>
        <translation>Schon eingeschaltet, aber es fragt weiter? Wählen Sie %1 in der Liste, entfernen Sie es mit dem Minus-Knopf, klicken Sie dann erneut auf „Bedienungshilfen öffnen“ und schalten Sie es ein.</translation>
    </message>
    <message>
        <source>Waiting for Accessibility access…</source>
        <translation>Warte auf Zugriff auf die Bedienungshilfen …</translation>
    </message>
    <message>
        <source>Open Accessibility Settings</source>
        <translation>Bedienungshilfen öffnen</translation>
    </message>
    <message>
        <source>Set Up %1</source>
        <translation>%1 einrichten</translation>
    </message>
    <message>
        <source>Allowed. %1</source>
        <translation>Erlaubt. %1</translation>
    </message>
    <message>
        <source>Done</source>
        <translation>Fertig</translation>
    </message>
    <message>
        <source>Type Shortcut…</source>
        <translation>Tastenkürzel drücken …</translation>
    </message>
    <message>
        <source>Press the new shortcut. Escape cancels.</source>
        <translation>Drücken Sie das neue Tastenkürzel. Escape bricht ab.</translation>
    </message>
    <message>
        <source>%1 is already used by another app. Try a different one.</source>
        <translation>%1 wird schon von einer anderen App benutzt. Versuchen Sie ein anderes.</translation>
    </message>
    <message>
        <source>%1 can't be used as a shortcut. Try a different one.</source>
        <translation>%1 taugt nicht als Tastenkürzel. Versuchen Sie ein anderes.</translation>
    </message>
    <message>
        <source>Saved. Works from any app.</source>
        <translation>Gesichert. Funktioniert in jeder App.</translation>
    </message>
    <message>
        <source>%1: click to clear notifications, right-click for options</source>
        <translation>%1: Klicken schließt Benachrichtigungen, Rechtsklick zeigt Optionen</translation>
    </message>
    <message>
        <source>Assistive technologies are on</source>
        <translation>Hilfstechnologien sind eingeschaltet</translation>
    </message>
    <message>
        <source>Assistive technologies are off: turn them on to clear</source>
        <translation>Hilfstechnologien sind aus: zum Schließen einschalten</translation>
    </message>
    <message>
        <source>No accessibility bus in this session</source>
        <translation>Kein Barrierefreiheits-Bus in dieser Sitzung</translation>
    </message>
    <message>
        <source>Dismiss Notifications</source>
        <translation>Benachrichtigungen schließen</translation>
    </message>
    <message>
        <source>Set Up Accessibility…</source>
        <translation>Bedienungshilfen einrichten …</translation>
    </message>
    <message>
        <source>Settings…</source>
        <translation>Einstellungen …</translation>
    </message>
    <message>
        <source>Check for Updates…</source>
        <translation>Nach Updates suchen …</translation>
    </message>
    <message>
        <source>Run Self-Check</source>
        <translation>Selbsttest ausführen</translation>
    </message>
    <message>
        <source>Quit %1</source>
        <translation>%1 beenden</translation>
    </message>
    <message>
        <source>Assistive Technologies On</source>
        <translation>Hilfstechnologien eingeschaltet</translation>
    </message>
    <message>
        <source>Turn On Assistive Technologies…</source>
        <translation>Hilfstechnologien einschalten …</translation>
    </message>
    <message>
        <source>Accessibility Allowed</source>
        <translation>Bedienungshilfen erlaubt</translation>
    </message>
    <message>
        <source>%1 Self-Check</source>
        <translation>Selbsttest – %1</translation>
    </message>
    <message>
        <source>Self-check passed.</source>
        <translation>Selbsttest bestanden.</translation>
    </message>
    <message>
        <source>Self-check found a problem.</source>
        <translation>Der Selbsttest hat ein Problem gefunden.</translation>
    </message>
    <message>
        <source>Clearing notifications…</source>
        <translation>Benachrichtigungen werden geschlossen …</translation>
    </message>
    <message>
        <source>Clearing notifications… %1 left</source>
        <translation>Benachrichtigungen werden geschlossen … noch %1</translation>
    </message>
    <message>
        <source>Cleared 1 notification</source>
        <translation>1 Benachrichtigung geschlossen</translation>
    </message>
    <message>
        <source>Cleared %1 notifications</source>
        <translation>%1 Benachrichtigungen geschlossen</translation>
    </message>
    <message>
        <source>Assistive technologies are off</source>
        <translation>Hilfstechnologien sind aus</translation>
    </message>
    <message>
        <source>Accessibility access is needed</source>
        <translation>Zugriff auf die Bedienungshilfen ist nötig</translation>
    </message>
    <message>
        <source>Notification Center is not available</source>
        <translation>Die Mitteilungszentrale ist nicht verfügbar</translation>
    </message>
    <message>
        <source>No notification server is running</source>
        <translation>Kein Benachrichtigungsdienst läuft</translation>
    </message>
    <message>
        <source>%1 is not available</source>
        <translation>%1 ist nicht verfügbar</translation>
    </message>
    <message>
        <source>Cleared %1, %2 could not be closed</source>
        <translation>%1 geschlossen, %2 ließen sich nicht schließen</translation>
    </message>
    <message>
        <source>Cleared %1, then the check failed</source>
        <translation>%1 geschlossen, dann schlug die Prüfung fehl</translation>
    </message>
    <message>
        <source>Could not clear notifications</source>
        <translation>Benachrichtigungen ließen sich nicht schließen</translation>
    </message>
    <message>
        <source>Nothing to clear</source>
        <translation>Nichts zu schließen</translation>
    </message>
    <message>
        <source>Download</source>
        <translation>Laden</translation>
    </message>
    <message>
        <source>Later</source>
        <translation>Später</translation>
    </message>
    <message>
        <source>OK</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>Couldn't check for updates.</source>
        <translation>Die Suche nach Updates ist fehlgeschlagen.</translation>
    </message>
    <message>
        <source>Try again later, or get the newest version at %1.</source>
        <translation>Versuchen Sie es später noch einmal, oder laden Sie die neueste Version von %1.</translation>
    </message>
    <message>
        <source>%1 %2 is available.</source>
        <translation>%1 %2 ist verfügbar.</translation>
    </message>
    <message>
        <source>You have %1. Download the new package and install it; your settings stay as they are.</source>
        <translation>Sie haben %1. Laden Sie das neue Paket und installieren Sie es; Ihre Einstellungen bleiben erhalten.</translation>
    </message>
    <message>
        <source>You have %1. Open the download and drag %2 to Applications to replace it; your settings stay as they are.</source>
        <translation>Sie haben %1. Öffnen Sie den Download und ziehen Sie %2 in „Programme“, um es zu ersetzen; Ihre Einstellungen bleiben erhalten.</translation>
    </message>
    <message>
        <source>%1 is up to date.</source>
        <translation>%1 ist aktuell.</translation>
    </message>
    <message>
        <source>You have version %1 (%2), the newest one.</source>
        <translation>Sie haben Version %1 (%2), die neueste.</translation>
    </message>
</context>
</TS>