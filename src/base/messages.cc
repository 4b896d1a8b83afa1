/*
 * Holds the process-wide sink in an atomic pointer, so installing and reading it are single atomic
 * steps; ShowMessage loads it once and drops the text when none is set. RecordingMessageSink swaps
 * itself in and restores the previous sink when destroyed, so recorders nest in reverse order.
 */
#include "base/messages.h"

#include <atomic>
#include <cstdarg>
#include <cstdio>

namespace lumora {

namespace {
std::atomic<MessageSink*> g_sink{nullptr};
}

MessageSink* SetMessageSink(MessageSink* sink) { return g_sink.exchange(sink); }

void ShowMessage(const std::string& text) {
  if (MessageSink* sink = g_sink.load()) sink->Show(text);
}

void ShowMessageF(const char* format, ...) {
  va_list args;
  va_start(args, format);
  va_list copy;
  va_copy(copy, args);
  // The first call on a copy only measures, because a va_list is used up once passed to vsnprintf.
  int n = std::vsnprintf(nullptr, 0, format, copy);
  va_end(copy);
  std::string text;
  if (n > 0) {
    text.resize(static_cast<size_t>(n) + 1);
    std::vsnprintf(text.data(), text.size(), format, args);
    text.resize(static_cast<size_t>(n));
  }
  va_end(args);
  ShowMessage(text);
}

RecordingMessageSink::RecordingMessageSink() : previous(SetMessageSink(this)) {}
RecordingMessageSink::~RecordingMessageSink() { SetMessageSink(previous); }

}  // namespace lumora
