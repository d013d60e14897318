// The application's texts in the session's language.
#pragma once

#include <QString>

// Installs the application's translation and Qt's own (its key names, its
// buttons) for the session's languages (LANGUAGE, then the locale); English
// stays where there is none. Logs what it loaded. Once per process, after
// the application object exists.
void HMInstallTranslations();

// Where the application's .qm files are: the bundle's
// Contents/Resources/translations, or "translations" beside an executable
// outside a bundle.
QString HMTranslationsDirectory();
