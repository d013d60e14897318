/*
 * Turns the result of a dismiss run into the words and the short mark shown for it, and keeps no
 * state. HMOutcomeLine and HMOutcomeMark read the same status and counts but rank them
 * differently: the line goes by the status first, the mark by the remaining count. The sentences
 * are marked with QT_TRANSLATE_NOOP where they stand, and text() looks them up at run time or
 * hands back the English.
 */
#include "app/StatusOutcome.h"

#include <QCoreApplication>

namespace {

// The text in the session's language, or as written (for the logs).
QString text(const char* source, bool translated) {
  return translated ? QCoreApplication::translate("HMAppDelegate", source) : QString::fromUtf8(source);
}

}  // namespace

const char* HMStatusLookName(HMStatusLook look) {
  switch (look) {
    case HMStatusLook::ready:
      return "ready";
    case HMStatusLook::unavailable:
      return "unavailable";
    case HMStatusLook::working:
      return "working";
    case HMStatusLook::outcome:
      return "outcome";
  }
  // Reached only when look holds a value outside the four enumerators, since each of those returns
  // above.
  return "ready";
}

QString HMWorkingLine(int64_t left, bool translated) {
  // Zero and negative counts share the line without a number, so it never reads "0 left".
  if (left < 1) return text(QT_TRANSLATE_NOOP("HMAppDelegate", "Clearing notifications…"), translated);
  return text(QT_TRANSLATE_NOOP("HMAppDelegate", "Clearing notifications… %1 left"), translated)
      .arg(static_cast<qlonglong>(left));
}

QString HMOutcomeLine(const HMDismissResult& result, bool desktop, const QString& serverName,
                      bool translated) {
  const auto count = [](int64_t n) { return QString::number(static_cast<qlonglong>(n)); };
  switch (result.status) {
    case HMDismissStatusSuccess:
      // A success that dismissed nothing leaves the switch for the shared "Nothing to clear" at
      // the end, just as HMDismissStatusNothing does.
      if (result.dismissed == 0) break;
      if (result.dismissed == 1)
        return text(QT_TRANSLATE_NOOP("HMAppDelegate", "Cleared 1 notification"), translated);
      return text(QT_TRANSLATE_NOOP("HMAppDelegate", "Cleared %1 notifications"), translated)
          .arg(count(result.dismissed));
    case HMDismissStatusNothing:
      break;
    case HMDismissStatusAccessDenied:
      if (desktop)
        return text(QT_TRANSLATE_NOOP("HMAppDelegate", "Assistive technologies are off"), translated);
      return text(QT_TRANSLATE_NOOP("HMAppDelegate", "Accessibility access is needed"), translated);
    case HMDismissStatusNotificationCenterUnavailable:
      if (!desktop)
        return text(QT_TRANSLATE_NOOP("HMAppDelegate", "Notification Center is not available"), translated);
      if (serverName.isEmpty())
        return text(QT_TRANSLATE_NOOP("HMAppDelegate", "No notification server is running"), translated);
      return text(QT_TRANSLATE_NOOP("HMAppDelegate", "%1 is not available"), translated).arg(serverName);
    default:
      // Any other status is told by its counts, remaining first. 11 dismissed with 2 remaining
      // reads "Cleared 11, 2 could not be closed"; 11 with 0 reads "Cleared 11, then the check
      // failed"; 0 with 0 falls to the plain failure line.
      if (result.remaining > 0) {
        return text(QT_TRANSLATE_NOOP("HMAppDelegate", "Cleared %1, %2 could not be closed"), translated)
            .arg(count(result.dismissed), count(result.remaining));
      }
      if (result.dismissed > 0) {
        return text(QT_TRANSLATE_NOOP("HMAppDelegate", "Cleared %1, then the check failed"), translated)
            .arg(count(result.dismissed));
      }
      return text(QT_TRANSLATE_NOOP("HMAppDelegate", "Could not clear notifications"), translated);
  }
  return text(QT_TRANSLATE_NOOP("HMAppDelegate", "Nothing to clear"), translated);
}

bool HMOutcomeMarkStays(const HMDismissResult& result) { return result.remaining > 0; }

QString HMOutcomeMark(const HMDismissResult& result) {
  // Remaining notifications outrank the status. This is the same test as in HMOutcomeMarkStays, so
  // a mark that stays is a count above 0, not a sign.
  if (result.remaining > 0) return QString::number(static_cast<qlonglong>(result.remaining));
  switch (result.status) {
    case HMDismissStatusSuccess:
      return result.dismissed > 0 ? QStringLiteral("\u2713") : QStringLiteral("0");
    case HMDismissStatusNothing:
      return QStringLiteral("0");
    case HMDismissStatusAccessDenied:
      return QString();  // the look without access says it already
    default:
      return QStringLiteral("!");
  }
}

QString HMWorkingMark() { return QStringLiteral("\u2026"); }
