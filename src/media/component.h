#pragma once

namespace tavo {

// Common base of the media components (logger, probe, engine, task component,
// player): what a log line or an event names as its sender.
class TFFBaseComponent {
 public:
  virtual ~TFFBaseComponent() = default;
};

}  // namespace tavo
