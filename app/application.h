// The application object of TavoMove: its title and icon, Qt's own texts in Czech, the hint
// pause, and the one place where an exception that leaves a command or a tick is shown to the
// user.
#pragma once

#include <QApplication>
#include <QProxyStyle>
#include <QString>
#include <cstdint>
#include <exception>
#include <functional>
#include <string>

#include "run/catalogue.h"
#include "run/trainer.h"

// Where error messages go; tests set their own so that no modal box blocks them.
using MessageSink = std::function<void(const QString& message)>;

// Replaces the message display; an empty sink restores the message box.
void SetMessageSink(MessageSink sink);

// Shows `message` in the application's error box (or hands it to the sink that tests set). A
// message that arrives while a box is already open is dropped, so a failing tick cannot stack
// boxes without end. The run's messages come as UTF-8.
void ShowErrorMessage(const QString& message);
void ShowErrorMessage(const std::string& message);

// Shows `message` as a warning: something went not quite as asked, and the program goes on.
// Tests' sinks hear it as they hear errors.
void ShowWarningMessage(const QString& message);

// Shows `message` as news: what the user asked for is done, and what follows from it.
void ShowInformationMessage(const QString& message);

// A whole number with its digits grouped in threes, as Czech writes them ("20 000").
QString Grouped(std::int64_t value);
// A count held in a double: grouped when it is a whole number that fits, else as "%.15g".
QString GroupedCount(double value);

// Shows the exception being handled: its what() text, or "Unknown error" for a non-standard one.
void ShowCurrentException();

// Runs `handler` and shows whatever it throws instead of letting it unwind through Qt's code.
template <class Handler>
void RunHandler(Handler&& handler) {
  try {
    handler();
  } catch (...) {
    ShowCurrentException();
  }
}

// The platform style with a settable tooltip delay (the hint pause).
class HintPauseStyle : public QProxyStyle {
 public:
  // Wraps the application's default style with a hint pause of `milliseconds`.
  explicit HintPauseStyle(int milliseconds);

  // Answers the hint pause for SH_ToolTip_WakeUpDelay and defers to the base style otherwise.
  int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                QStyleHintReturn* returnData) const override;

  // Milliseconds from the pointer's rest to the tooltip.
  int HintPause;
};

// Sets the delay in milliseconds before a tooltip is shown, installing HintPauseStyle if needed.
void SetHintPause(int milliseconds);

// Returns the tooltip delay in milliseconds that the application's style answers.
int HintPause();

// Makes Qt's own texts (file dialogs, edit boxes' menus, standard buttons) Czech, whatever the
// user's locale, from qtbase_cs.qm in `folder`; returns false and changes nothing when the file
// is missing or unreadable, so that those texts stay English.
bool LoadQtTranslations(const QString& folder);

// LoadQtTranslations from Qt's own translations folder; called once the application exists.
bool LoadQtTranslations();

// The language the windows were last set to speak (the view's "Jazyk"), from the program's
// settings; Czech when none was chosen or the setting reads as neither language.
Language StoredLanguage();
// Keeps `language` for the next start of the program.
void StoreLanguage(Language language);

// The application object: titled "TavoMove" with the program's icon; an exception escaping any
// event handler is shown with its message and the event loop goes on.
class TavoApplication : public QApplication {
 public:
  // Sets title and icon; the arguments are handed to Qt only.
  TavoApplication(int& argc, char** argv);

  // Delivers the event; an exception it raises is shown instead of ending the program.
  bool notify(QObject* receiver, QEvent* event) override;
};
