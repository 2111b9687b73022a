// The windows in English: every text, hint and accessible name comes from the catalogue, and the
// choice in the view is kept for the next start.
#include <QAbstractButton>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QRegularExpression>

#include "program_fixture.h"

namespace {

class English : public ProgramTest {
 protected:
  void SetUp() override {
    SetLanguage(Language::English);
    ProgramTest::SetUp();
  }
  void TearDown() override {
    ProgramTest::TearDown();
    SetLanguage(Language::Czech);
  }

  // Every text `window` and its widgets show or name, except the languages' own names.
  static QStringList TextsOf(QWidget& window) {
    QStringList texts = {window.windowTitle()};
    for (QWidget* widget : window.findChildren<QWidget*>()) {
      texts << widget->toolTip() << widget->accessibleName() << widget->accessibleDescription();
      if (auto* label = qobject_cast<QLabel*>(widget)) texts << label->text();
      if (auto* button = qobject_cast<QAbstractButton*>(widget)) texts << button->text();
      if (auto* edit = qobject_cast<QLineEdit*>(widget)) texts << edit->placeholderText();
      if (auto* group = qobject_cast<QGroupBox*>(widget)) texts << group->title();
      if (auto* combo = qobject_cast<QComboBox*>(widget)) {
        for (int i = 0; i < combo->count(); ++i) {
          if (combo->itemText(i) != QString::fromUtf8("Čeština")) texts << combo->itemText(i);
        }
      }
    }
    return texts;
  }
};

const QRegularExpression kCzech(QString::fromUtf8("[áčďéěíňóřšťúůýžÁČĎÉĚÍŇÓŘŠŤÚŮÝŽ„]"));

}  // namespace

TEST_F(English, NoCzechIsLeftInEitherWindow) {
  program->Pair.RequestView(ViewRequest::Open);
  ASSERT_TRUE(QTest::qWaitFor([this] { return Window().IsOpen(); }, 5000));
  // A batch and a hand edit, so that the scores, the curve's points and the diagnosis have said
  // their lines too.
  form->EditPocet->setText("2000");
  LearnToTheEnd();
  QTest::qWait(100);
  // The dialogs of the view too: the map of many runs, the lesson form, "Krok za krokem".
  Window().OpenMap();
  Window().ButtonUlohaClick(Window().ButtonUloha);
  Window().CheckBoxKroky->setChecked(true);
  ASSERT_NE(Window().MapDialog, nullptr);
  ASSERT_NE(Window().FormUloha, nullptr);
  for (QWidget* window : {static_cast<QWidget*>(form), static_cast<QWidget*>(&Window()),
                          static_cast<QWidget*>(Window().MapDialog),
                          static_cast<QWidget*>(Window().FormUloha.data())}) {
    for (const QString& text : TextsOf(*window)) {
      EXPECT_FALSE(kCzech.match(text).hasMatch()) << text.toStdString();
    }
  }
  EXPECT_EQ(form->ButtonUceni->text(), "Learn");
  EXPECT_TRUE(messages.isEmpty()) << messages.join("\n").toStdString();
}

TEST_F(ProgramTest, TheLanguageChosenIsKeptForTheNextStart) {
  EXPECT_EQ(StoredLanguage(), Language::Czech);
  QComboBox* combo = Window().ComboJazyk;
  ASSERT_EQ(combo->count(), 2);
  EXPECT_EQ(combo->currentText(), QString::fromUtf8("Čeština"));
  combo->setCurrentIndex(1);
  Window().ComboJazykChange(combo);
  EXPECT_EQ(StoredLanguage(), Language::English);
  ASSERT_EQ(messages.size(), 1);
  EXPECT_EQ(messages.front(), "TavoMove will speak English from its next start.");
  // The windows of this start stay Czech; the next start's speak English.
  EXPECT_EQ(form->ButtonUceni->text(), QString::fromUtf8("Učení"));
  EndProgram();
  SetLanguage(StoredLanguage());
  MakeProgram();
  EXPECT_EQ(form->ButtonUceni->text(), "Learn");
  EXPECT_EQ(Window().ComboJazyk->currentText(), "English");
  SetLanguage(Language::Czech);
}
