#pragma once

#include <QString>

// What the control cycle and start-up show. The window implements it with its
// controls; a run without a window writes to the terminal or shows nothing. Every
// call comes on the main thread. The defaults do nothing.
class IMainView {
 public:
  virtual ~IMainView() = default;

  // The window caption (the configured title; it replaces the built-in one even when
  // empty).
  virtual void SetCaption(const QString&) {}
  // The data memo (port, version, time of the last complete poll, the listings) and
  // the terminal memo (the controller's two display lines), CR LF between lines.
  virtual void ShowData(const QString& /*data*/, const QString& /*terminal*/) {}
  // The eight keypad and On/Off buttons, together.
  virtual void SetKeypadEnabled(bool) {}
  // The program number field of On and Off (edProg), after a correction.
  virtual void SetProgText(const QString&) {}
  // The menu items "8036 StartControl" and "8036 Disconnect ".
  virtual void SetStartControlItem(bool /*enabled*/, bool /*checked*/) {}
  virtual void SetDisconnectItem(bool /*checked*/) {}
  // A trace entry was added: `text` as told to a person (trimmed, no control
  // characters), `trace` the whole status trace after it. A cycle mark has an empty text.
  virtual void TraceAdded(const QString& /*text*/, const QString& /*trace*/) {}
  // The status bar: panel 0 shows the trace, panel 1 the current transfer.
  virtual void ShowStatus(const QString& /*trace*/, const QString& /*transfer*/) {}
  // A modal text input box with a caption, a prompt and the text to edit: the edited
  // text, or `text` unchanged when cancelled. Without a window nobody answers: cancelled.
  virtual QString InputBox(const QString& /*caption*/, const QString& /*prompt*/, const QString& text) {
    return text;
  }
  // The control cycle timer (10 s) and the FTP timer (1 s).
  virtual void SetMainTimerEnabled(bool) {}
  virtual void SetFtpTimerEnabled(bool) {}
};
