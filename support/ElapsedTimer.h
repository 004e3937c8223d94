#ifndef SUPPORT_ELAPSEDTIMER_H
#define SUPPORT_ELAPSEDTIMER_H

// Measures the elapsed time of a piece of work from its construction.
class ElapsedTimer {
 public:
  ElapsedTimer();
  virtual ~ElapsedTimer() = default;

  // Reads the clock, sets the elapsed time and returns it in seconds.
  virtual double timerEnd();
  // Writes "label: seconds seconds" and a newline to standard output.
  virtual void timerReport(const char* label) const;
  virtual double timerEndAndReport(const char* label);

  double elapsed() const { return m_timeElapsed; }

 protected:
  static double clockNow();

  double m_timeStart;
  double m_timeEnd;
  double m_timeElapsed;
};

#endif
