/*
 * Measures time on the steady clock, which changes to the system time do not move; timerEnd may be
 * called repeatedly, each reading counting from construction.
 */
#include "support/ElapsedTimer.h"

#include <chrono>
#include <iostream>

double ElapsedTimer::clockNow() {
  using namespace std::chrono;
  return duration<double>(steady_clock::now().time_since_epoch()).count();
}

ElapsedTimer::ElapsedTimer() : m_timeStart(clockNow()), m_timeEnd(m_timeStart), m_timeElapsed(0) {}

double ElapsedTimer::timerEnd() {
  m_timeEnd = clockNow();
  m_timeElapsed = m_timeEnd - m_timeStart;
  return m_timeElapsed;
}

// Prints 0 until timerEnd has run.
void ElapsedTimer::timerReport(const char* label) const {
  std::cout << label << ": " << m_timeElapsed << " seconds" << std::endl;
}

double ElapsedTimer::timerEndAndReport(const char* label) {
  double t = timerEnd();
  timerReport(label);
  return t;
}
