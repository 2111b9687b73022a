#include "app/application.h"

#include <QIcon>
#include <QLibraryInfo>
#include <QMessageBox>
#include <QSettings>
#include <QStyle>
#include <QTranslator>
#include <QWidget>
#include <cmath>
#include <utility>

#include "app/texts.h"
#include "fields/field_codec.h"

namespace {

MessageSink& Sink() {
  static MessageSink sink;
  return sink;
}

bool boxOpen = false;

}  // namespace

void SetMessageSink(MessageSink sink) { Sink() = std::move(sink); }

namespace {

void ShowMessage(QMessageBox::Icon icon, const QString& message) {
  if (Sink()) {
    Sink()(message);
    return;
  }
  if (boxOpen) return;
  boxOpen = true;
  // The box runs a nested event loop in which ticks go on; the flag keeps their errors from
  // opening box after box.
  QMessageBox box(icon, QStringLiteral("TavoMove"), message, QMessageBox::Ok,
                  QApplication::activeWindow());
  box.exec();
  boxOpen = false;
}

}  // namespace

void ShowErrorMessage(const QString& message) { ShowMessage(QMessageBox::Critical, message); }

void ShowWarningMessage(const QString& message) { ShowMessage(QMessageBox::Warning, message); }

void ShowInformationMessage(const QString& message) {
  ShowMessage(QMessageBox::Information, message);
}

void ShowErrorMessage(const std::string& message) {
  ShowErrorMessage(QString::fromStdString(message));
}

QString Grouped(std::int64_t value) { return QString::fromStdString(ShownGrouped(value)); }

QString GroupedCount(double value) {
  if (std::isfinite(value) && std::abs(value) < 9e15 && value == std::round(value)) {
    return Grouped(static_cast<std::int64_t>(value));
  }
  return QString::fromStdString(FormatGeneral(value));
}

void ShowCurrentException() {
  try {
    throw;
  } catch (const std::exception& e) {
    ShowErrorMessage(QString::fromLocal8Bit(e.what()));
  } catch (...) {
    ShowErrorMessage(Tq("Neznámá chyba"));
  }
}

bool LoadQtTranslations(const QString& folder) {
  // The application owns the translator, so it lives exactly as long as the texts it serves.
  auto* translator = new QTranslator(QCoreApplication::instance());
  if (!translator->load(QStringLiteral("qtbase_cs"), folder) ||
      !QCoreApplication::installTranslator(translator)) {
    delete translator;
    return false;
  }
  return true;
}

bool LoadQtTranslations() {
  return LoadQtTranslations(QLibraryInfo::path(QLibraryInfo::TranslationsPath));
}

namespace {

const QString kLanguageKey = QStringLiteral("Jazyk");

}  // namespace

Language StoredLanguage() {
  const QSettings settings(QSettings::UserScope, QStringLiteral("TavoMove"),
                           QStringLiteral("TavoMove"));
  return ReadLanguage(settings.value(kLanguageKey).toString().toStdString())
      .value_or(Language::Czech);
}

void StoreLanguage(Language language) {
  QSettings settings(QSettings::UserScope, QStringLiteral("TavoMove"), QStringLiteral("TavoMove"));
  settings.setValue(kLanguageKey,
                    QString::fromUtf8(LanguageTag(language).data(),
                                      static_cast<qsizetype>(LanguageTag(language).size())));
}

HintPauseStyle::HintPauseStyle(int milliseconds) : HintPause(milliseconds) {}

int HintPauseStyle::styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                              QStyleHintReturn* returnData) const {
  if (hint == QStyle::SH_ToolTip_WakeUpDelay) return HintPause;
  return QProxyStyle::styleHint(hint, option, widget, returnData);
}

void SetHintPause(int milliseconds) {
  if (auto* style = dynamic_cast<HintPauseStyle*>(QApplication::style())) {
    style->HintPause = milliseconds;
    return;
  }
  // The application takes ownership of the style.
  QApplication::setStyle(new HintPauseStyle(milliseconds));
}

int HintPause() {
  return QApplication::style()->styleHint(QStyle::SH_ToolTip_WakeUpDelay, nullptr, nullptr,
                                          nullptr);
}

TavoApplication::TavoApplication(int& argc, char** argv) : QApplication(argc, argv) {
  setApplicationName(QStringLiteral("TavoMove"));
  // No display name of its own: the desktop would add it to every window's title
  // ("TavoMove – náhled sítě — TavoMove"); the program's name serves where one is asked for.
  // The menu entry's name (the AppStream id), by which the desktop matches the windows to the
  // entry and its icon.
  setDesktopFileName(QStringLiteral("cz.tavomove.TavoMove"));
  setWindowIcon(QIcon(QStringLiteral(":/pictures/tavomove.png")));
}

bool TavoApplication::notify(QObject* receiver, QEvent* event) {
  try {
    return QApplication::notify(receiver, event);
  } catch (...) {
    ShowCurrentException();
  }
  return false;
}
