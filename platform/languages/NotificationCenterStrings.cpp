#include "platform/NotificationCenterStrings.h"

#include <string>

namespace {

// Columns: Notification Center, Close, Clear All, Show Details, Options,
// Reply, Open. Texts are in Unicode normalization form C.
constexpr HMNotificationCenterStrings kRows[] = {
    {"ar", {"مركز الإشعارات", "إغلاق", "مسح الكل", "إظهار التفاصيل", "خيارات", "رد", "فتح"}},
    {"ca",
     {"Centre de notificacions", "Tanca", "Esborra-ho tot", "Mostra els detalls", "Opcions", "Respon",
      "Obre"}},
    {"cs",
     {"Oznamovací centrum", "Zavřít", "Smazat vše", "Zobrazit podrobnosti", "Volby", "Odpovědět", "Otevřít"}},
    {"da", {"Notifikationscenter", "Luk", "Ryd alle", "Vis detaljer", "Indstillinger", "Svar", "Åbn"}},
    {"de",
     {"Mitteilungszentrale", "Schließen", "Alle entfernen", "Details einblenden", "Optionen", "Antworten",
      "Öffnen"}},
    {"el",
     {"Κέντρο γνωστοποιήσεων", "Κλείσιμο", "Εκκαθάριση όλων", "Εμφάνιση λεπτομερειών", "Επιλογές", "Απάντηση",
      "Άνοιγμα"}},
    {"en", {"Notification Center", "Close", "Clear All", "Show Details", "Options", "Reply", "Open"}},
    {"en_AU", {"Notification Centre", "Close", "Clear All", "Show Details", "Options", "Reply", "Open"}},
    {"en_GB", {"Notification Centre", "Close", "Clear All", "Show Details", "Options", "Reply", "Open"}},
    {"es",
     {"Centro de notificaciones", "Cerrar", "Borrar todo", "Mostrar detalles", "Opciones", "Responder",
      "Abrir"}},
    {"es_419",
     {"Centro de notificaciones", "Cerrar", "Borrar todo", "Ver detalles", "Opciones", "Responder", "Abrir"}},
    {"fi", {"Ilmoituskeskus", "Sulje", "Tyhjennä kaikki", "Näytä tiedot", "Valinnat", "Vastaa", "Avaa"}},
    {"fr",
     {"Centre de notifications", "Fermer", "Tout effacer", "Afficher les détails", "Options", "Répondre",
      "Ouvrir"}},
    {"fr_CA",
     {"Centre de notifications", "Fermer", "Tout effacer", "Afficher les détails", "Options", "Répondre",
      "Ouvrir"}},
    {"he", {"מרכז העדכונים", "סגור", "נקה הכל", "הצג פרטים", "אפשרויות", "השב", "פתח"}},
    {"hi", {"सूचना केंद्र", "बंद करें", "सभी साफ़ करें", "विवरण दिखाएँ", "विकल्प", "जवाब दें", "खोलें"}},
    {"hr",
     {"Centar za obavijesti", "Zatvori", "Očisti sve", "Prikaži detalje", "Opcije", "Odgovori", "Otvori"}},
    {"hu",
     {"Értesítési központ", "Bezárás", "Összes törlése", "Részletek megjelenítése", "Beállítások", "Válasz",
      "Megnyitás"}},
    {"id", {"Pusat Pemberitahuan", "Tutup", "Hapus Semua", "Tampilkan Detail", "Pilihan", "Balas", "Buka"}},
    {"it",
     {"Centro Notifiche", "Chiudi", "Cancella tutto", "Mostra dettagli", "Opzioni", "Rispondi", "Apri"}},
    {"ja", {"通知センター", "閉じる", "すべて消去", "詳細を表示", "オプション", "返信", "開く"}},
    {"kk",
     {"Хабарландыру орталығы", "Жабу", "Барлығын тазалау", "Мәліметтерді көрсету", "Опциялар", "Жауап беру",
      "Ашу"}},
    {"ko", {"알림 센터", "닫기", "모두 지우기", "세부사항 보기", "옵션", "답장", "열기"}},
    {"ms",
     {"Pusat Pemberitahuan", "Tutup", "Kosongkan Semua", "Tunjukkan Butiran", "Pilihan", "Balas", "Buka"}},
    {"nl", {"Berichtencentrum", "Sluit", "Wis alles", "Toon details", "Opties", "Antwoord", "Open"}},
    {"no", {"Varslingssenter", "Lukk", "Fjern alle", "Vis detaljer", "Valg", "Svar", "Åpne"}},
    {"pl",
     {"Centrum powiadomień", "Zamknij", "Wyczyść wszystko", "Pokaż szczegóły", "Opcje", "Odpowiedz",
      "Otwórz"}},
    {"pt_BR",
     {"Central de Notificações", "Fechar", "Limpar Tudo", "Mostrar Detalhes", "Opções", "Responder",
      "Abrir"}},
    {"pt_PT",
     {"Centro de notificações", "Fechar", "Limpar tudo", "Mostrar detalhes", "Opções", "Responder", "Abrir"}},
    {"ro",
     {"Centrul de notificări", "Închide", "Șterge tot", "Afișează detaliile", "Opțiuni", "Răspunde",
      "Deschide"}},
    {"ru",
     {"Центр уведомлений", "Закрыть", "Очистить все", "Показать подробности", "Параметры", "Ответить",
      "Открыть"}},
    {"sk",
     {"Centrum hlásení", "Zavrieť", "Vymazať všetko", "Zobraziť podrobnosti", "Možnosti", "Odpovedať",
      "Otvoriť"}},
    {"sl",
     {"Središče za obvestila", "Zapri", "Počisti vse", "Pokaži podrobnosti", "Možnosti", "Odgovori",
      "Odpri"}},
    {"sv", {"Notiscenter", "Stäng", "Rensa alla", "Visa detaljer", "Alternativ", "Svara", "Öppna"}},
    {"th", {"ศูนย์การแจ้งเตือน", "ปิด", "ล้างทั้งหมด", "แสดงรายละเอียด", "ตัวเลือก", "ตอบกลับ", "เปิด"}},
    {"tr",
     {"Bildirim Merkezi", "Kapat", "Tümünü Temizle", "Ayrıntıları Göster", "Seçenekler", "Yanıtla", "Aç"}},
    {"uk",
     {"Центр сповіщень", "Закрити", "Очистити все", "Показати деталі", "Параметри", "Відповісти",
      "Відкрити"}},
    {"vi", {"Trung tâm thông báo", "Đóng", "Xóa tất cả", "Hiển thị chi tiết", "Tùy chọn", "Trả lời", "Mở"}},
    {"zh_CN", {"通知中心", "关闭", "全部清除", "显示详细信息", "选项", "回复", "打开"}},
    {"zh_HK", {"通知中心", "關閉", "全部清除", "顯示詳細資料", "選項", "回覆", "打開"}},
    {"zh_TW", {"通知中心", "關閉", "全部清除", "顯示詳細資訊", "選項", "回覆", "打開"}},
};

const HMNotificationCenterStrings* exactRow(std::string_view language) {
  for (const HMNotificationCenterStrings& row : kRows) {
    if (row.language == language) return &row;
  }
  return nullptr;
}

}  // namespace

std::string_view HMNotificationCenterStrings::text(std::string_view key) const {
  for (size_t i = 0; i < kHMNotificationCenterKeys.size(); ++i) {
    if (kHMNotificationCenterKeys[i] == key) return strings[i];
  }
  return key;
}

std::span<const HMNotificationCenterStrings> HMBuiltInNotificationCenterStrings() { return kRows; }

const HMNotificationCenterStrings* HMBuiltInNotificationCenterLanguage(std::string_view language) {
  std::string wanted(language);
  for (char& c : wanted) {
    if (c == '-') c = '_';
  }
  if (const auto* row = exactRow(wanted)) return row;
  const size_t cut = wanted.find('_');
  return cut == std::string::npos ? nullptr : exactRow(std::string_view(wanted).substr(0, cut));
}

HMTranslationTable HMBuiltInNotificationCenterTable() {
  HMTranslationTable table;
  for (const HMNotificationCenterStrings& row : kRows) {
    HMTranslationLanguage language{std::string(row.language), {}};
    for (size_t i = 0; i < kHMNotificationCenterKeys.size(); ++i) {
      language.strings.emplace_back(std::string(kHMNotificationCenterKeys[i]), std::string(row.strings[i]));
    }
    table.push_back(std::move(language));
  }
  return table;
}
