/*
 * Counts each requested beep in an atomic counter, then has Qt sound it.
 */
#include "app/SystemBeep.h"

#include <QApplication>

#include <atomic>

namespace {

std::atomic<uint64_t> beepCount{0};

}  // namespace

void HMSystemBeep() {
  ++beepCount;
  QApplication::beep();
}

uint64_t HMSystemBeepCount() { return beepCount.load(); }
