#pragma once

#include <string>
#include <vector>

namespace lumora {

// Every text the user sees in a message box leaves the core through this one
// interface. The desktop application installs a sink that shows a modal box with
// an OK button; tests install a recorder. Without a sink, messages are dropped.
class MessageSink {
 public:
  virtual ~MessageSink() = default;
  virtual void Show(const std::string& text) = 0;
};

// Installs the process-wide sink (nullptr removes it) and returns the previous one.
MessageSink* SetMessageSink(MessageSink* sink);

// Shows text through the installed sink.
void ShowMessage(const std::string& text);

// printf-style convenience for the formatted texts ("Failed to load the image '%s'.").
void ShowMessageF(const char* format, ...) __attribute__((format(printf, 1, 2)));

// A sink that records every text; installs itself for its lifetime.
class RecordingMessageSink : public MessageSink {
 public:
  RecordingMessageSink();
  ~RecordingMessageSink() override;
  void Show(const std::string& text) override { texts.push_back(text); }

  std::vector<std::string> texts;

 private:
  MessageSink* previous;
};

}  // namespace lumora
