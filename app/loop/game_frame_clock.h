// The frame scheduler's clock: the seconds gathered towards the next update
// and the next draw, the periods they wait for, and the frame statistics.
#pragma once
#include <cstdint>

// Frame statistics.
struct FrameStats {
  int32_t updates_per_second = 0, draws_per_second = 0, passes_per_second = 0;
  int64_t draw_sum = 0;
  int32_t seconds = 0;
  int64_t passes = 0;
  double last_update_interval = 0.0, last_draw_interval = 0.0;
};

class GameFrameClock {
 public:
  // Seconds between draws and between updates; 0 for every pass.
  double DrawPeriod() const { return draw_period_; }
  double UpdatePeriod() const { return update_period_; }
  void SetDrawPeriod(double seconds) { draw_period_ = seconds; }
  // The same as a rate per second (0 for every pass).
  void SetDrawRate(int32_t rate) { draw_period_ = rate ? 1.0 / rate : 0.0; }
  void SetUpdateRate(int32_t rate) { update_period_ = rate ? 1.0 / rate : 0.0; }

  const FrameStats& Stats() const { return stats_; }
  void ResetStats() { stats_ = FrameStats{}; }

  // The system's start: passes are timed from now, nothing is gathered, and
  // the first update polls the input.
  void Start(double now, uint32_t ticks) {
    previous_pass_ = now;
    update_accumulator_ = draw_accumulator_ = 0.0;
    drawn_since_update_ = true;
    second_start_ = ticks;
  }
  // The main loop's start: the per-second counts begin again.
  void StartLoop(uint32_t ticks) {
    second_start_ = ticks;
    second_updates_ = second_draws_ = second_passes_ = 0;
  }

  // One pass: the seconds since the previous one, gathered towards both.
  double BeginPass(double now) {
    const double elapsed = now - previous_pass_;
    previous_pass_ = now;
    draw_accumulator_ += elapsed;
    update_accumulator_ += elapsed;
    return elapsed;
  }
  bool UpdateDue() const { return update_accumulator_ >= update_period_; }
  // A draw came after the last update: the next one polls the input first.
  bool DrawnSinceUpdate() const { return drawn_since_update_; }
  void InputPolled() { drawn_since_update_ = false; }
  void CountUpdate() { ++second_updates_; }
  void EndUpdate() {
    stats_.last_update_interval = update_accumulator_;
    update_accumulator_ = 0.0;
  }

  bool DrawDue() const { return draw_accumulator_ >= draw_period_; }
  double DrawGathered() const { return draw_accumulator_; }
  void BeginDraw() { drawn_since_update_ = true; }
  void EndDraw() {
    stats_.last_draw_interval = draw_accumulator_;
    ++second_draws_;
    draw_accumulator_ = 0.0;
  }

  // Counts the pass; a second after the last roll, the counts become the
  // per-second figures.
  void EndPass(uint32_t ticks) {
    ++stats_.passes;
    ++second_passes_;
    if (ticks - second_start_ >= 1000) {
      stats_.updates_per_second = second_updates_;
      stats_.draws_per_second = second_draws_;
      stats_.passes_per_second = second_passes_;
      second_start_ = ticks;
      stats_.draw_sum += second_draws_;
      ++stats_.seconds;
      second_updates_ = second_draws_ = second_passes_ = 0;
    }
  }

 private:
  double draw_period_ = 1.0 / 60.0;
  double update_period_ = 0.0;
  FrameStats stats_;
  // Seconds of the previous pass; the two accumulators.
  double previous_pass_ = 0.0, update_accumulator_ = 0.0, draw_accumulator_ = 0.0;
  bool drawn_since_update_ = true;
  int32_t second_updates_ = 0, second_draws_ = 0, second_passes_ = 0;
  uint32_t second_start_ = 0;
};
