// The tag field: highlighting, the token being typed, suggestions, the panel's keys and mouse, and
// input-method composition (simulated with QInputMethodEvent). The highlighter, the token check and
// the repository's parser share one definition of a tag.

#include "data/repositories/tags.h"
#include "features/tasks/tag_autocomplete_field.h"
#include "features/tasks/tag_text_controller.h"
#include "features/tasks/tag_title.h"

#include <QApplication>
#include <QInputMethodEvent>
#include <QRegularExpression>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace qm {
namespace {

// ---- One definition of a tag ----

TEST(TagDefinition, CharacterClassesMatchTheirRegexForEveryBmpCharacter) {
  const QRegularExpression single(QStringLiteral("^#(?:[A-Za-z0-9_\\-\\x{4E00}-\\x{9FFF}])$"));
  for (uint u = 1; u < 0x10000; ++u) {
    if (u >= 0xD800 && u <= 0xDFFF) continue;
    const QChar c(char16_t(u), 0);
    const QString s = QStringLiteral("#") + c;
    // A one-character tag exists exactly when the character is a tag character.
    const bool matched = hashtagRegex().match(s).hasMatch();
    ASSERT_EQ(matched, isTagChar(c)) << "U+" << std::hex << u;
    // And a tag after the character exists exactly when it is tag white space.
    const bool afterSpace = hashtagRegex().match(QString(c) + QStringLiteral("#a")).hasMatch();
    ASSERT_EQ(afterSpace, isTagSpace(c)) << "U+" << std::hex << u;
  }
}

QStringList highlightedTags(const QString& text) {
  QStringList out;
  for (const auto& piece : hashtagHighlight(text))
    if (piece.tag) out << text.mid(piece.start, piece.length).trimmed().mid(1).toLower();
  out.removeDuplicates();
  return out;
}

TEST(TagDefinition, HighlighterTokenAndParserAgree) {
  const QStringList texts = {
      "#work plan",
      "a#b",
      "x #标签 y",
      "\u3000#全角空格 after ideographic space",
      "#Ｗｏｒｋ",
      "#café",
      "mid\u00A0#nbsp",
      "#a-b_c #a-b_c",
      "#日本語かな",
      "tab\t#t",
      "#",
      "# alone",
  };
  for (const auto& text : texts) {
    SCOPED_TRACE(text.toStdString());
    EXPECT_EQ(highlightedTags(text), parseHashtags(text).tags);
    // The token at the end of every highlighted tag is exactly that tag.
    for (const auto& piece : hashtagHighlight(text)) {
      if (!piece.tag) continue;
      const auto token = activeTokenAt(text, piece.start + piece.length);
      ASSERT_TRUE(token.has_value());
      EXPECT_EQ(QStringLiteral("#") + token->query, text.mid(piece.start, piece.length).trimmed());
    }
  }
}

// ---- Highlighting ----

TEST(TagHighlight, PiecesAndComposingUnderline) {
  using P = HighlightPiece;
  EXPECT_EQ(hashtagHighlight("a#b"), (QList<P>{{0, 3, false, false}}));
  EXPECT_EQ(hashtagHighlight("#ab cd"), (QList<P>{{0, 3, true, false}, {3, 3, false, false}}));
  // The match includes the white space before "#".
  EXPECT_EQ(hashtagHighlight("x #标签"), (QList<P>{{0, 1, false, false}, {1, 4, true, false}}));
  // # followed by full-width Latin letters is no tag.
  EXPECT_EQ(hashtagHighlight("#Ｗ"), (QList<P>{{0, 2, false, false}}));
  // Composing "gong" inside the tag "#ab" + "gong": the overlap is underlined and keeps the tag style.
  EXPECT_EQ(hashtagHighlight("x #abgong y", 5, 4),
            (QList<P>{{0, 1, false, false}, {1, 4, true, false}, {5, 4, true, true}, {9, 2, false, false}}));
  // Composing across the end of a tag.
  EXPECT_EQ(hashtagHighlight("#ab cd", 2, 3),
            (QList<P>{{0, 2, true, false}, {2, 1, true, true}, {3, 2, false, true}, {5, 1, false, false}}));
}

TEST(TagToken, ActiveToken) {
  EXPECT_EQ(activeTokenAt("#wo", 3), (ActiveToken{0, 3, "wo"}));
  EXPECT_EQ(activeTokenAt("#", 1), (ActiveToken{0, 1, ""}));
  EXPECT_EQ(activeTokenAt("#work", 4), (ActiveToken{0, 4, "wor"}));
  EXPECT_EQ(activeTokenAt("plan #de", 8), (ActiveToken{5, 8, "de"}));
  EXPECT_EQ(activeTokenAt("plan\u3000#de", 8), (ActiveToken{5, 8, "de"}));
  EXPECT_FALSE(activeTokenAt("a#b", 3));
  EXPECT_FALSE(activeTokenAt("#wo x", 5));
  EXPECT_FALSE(activeTokenAt("#é", 2));
}

TEST(TagSuggest, PrefixIgnoringCaseNotEqualAtMostSix) {
  const QStringList known = {"work", "workout", "word"};
  EXPECT_EQ(tagSuggestions(known, "wo"), (QStringList{"work", "workout", "word"}));
  EXPECT_EQ(tagSuggestions(known, "work"), (QStringList{"workout"}));
  EXPECT_EQ(tagSuggestions(known, "WORK"), (QStringList{"workout"}));
  EXPECT_EQ(tagSuggestions({"Work", "x"}, "w"), (QStringList{"Work"}));
  QStringList many;
  for (int i = 0; i < 9; ++i) many << QString("t%1").arg(i);
  EXPECT_EQ(tagSuggestions(many, "t"), many.mid(0, 6));
  EXPECT_EQ(tagSuggestions(known, ""), known);
}

TEST(TagTitle, PrefixedSpanAndPlain) {
  EXPECT_EQ(tagPrefixedTitleSpan({}, "Buy milk"), (QList<TitlePiece>{{"Buy milk", false}}));
  EXPECT_EQ(tagPrefixedTitleSpan({"home", "errands"}, "Buy milk"),
            (QList<TitlePiece>{{"#home ", true}, {"#errands ", true}, {"Buy milk", false}}));
  EXPECT_EQ(tagPrefixedPlain(false, {"home", "errands"}, "Buy milk"), "#home #errands Buy milk");
  EXPECT_EQ(tagPrefixedPlain(true, {"home"}, "Buy milk"), "Buy milk");
  EXPECT_EQ(tagPrefixedPlain(false, {}, "Buy milk"), "Buy milk");
}

// ---- The field ----

class TagFieldTest : public ::testing::Test {
 protected:
  TagFieldTest() {
    window.resize(360, 600);
    auto* layout = new QVBoxLayout(&window);
    field = new TagAutocompleteField([this] { return known; }, &window);
    layout->addWidget(field);
    layout->addStretch();
    window.show();
    window.activateWindow();
    EXPECT_TRUE(QTest::qWaitForWindowActive(&window));
    field->setFocus();
    EXPECT_TRUE(field->hasFocus());
  }

  void type(const QString& text) { QTest::keyClicks(field, text); }
  void key(Qt::Key k) { QTest::keyClick(field, k); }
  void compose(const QString& preedit, const QString& commit = {}) {
    QInputMethodEvent e(preedit, {{QInputMethodEvent::Cursor, int(preedit.size()), 1, QVariant()}});
    if (!commit.isEmpty()) e.setCommitString(commit);
    QApplication::sendEvent(field, &e);
  }

  QStringList known = {"work", "workout", "word"};
  QWidget window;
  TagAutocompleteField* field = nullptr;
};

TEST_F(TagFieldTest, SuggestsWhileTypingATagAndWrapsAround) {
  type("#wo");
  ASSERT_TRUE(field->isPanelShown());
  EXPECT_EQ(field->suggestions(), (QStringList{"work", "workout", "word"}));
  EXPECT_EQ(field->highlightedIndex(), 0);
  key(Qt::Key_Up);
  EXPECT_EQ(field->highlightedIndex(), 2);
  key(Qt::Key_Down);
  EXPECT_EQ(field->highlightedIndex(), 0);
  key(Qt::Key_Down);
  key(Qt::Key_Down);
  key(Qt::Key_Down);
  EXPECT_EQ(field->highlightedIndex(), 0);
  type("rk");
  EXPECT_EQ(field->suggestions(), (QStringList{"workout"}));
  EXPECT_EQ(field->text(), "#work");
}

TEST_F(TagFieldTest, EnterAppliesAndDoesNotSubmitTabAppliesToo) {
  int submits = 0;
  QObject::connect(field, &TagAutocompleteField::submitted, [&] { ++submits; });
  type("plan #wo");
  key(Qt::Key_Down);
  key(Qt::Key_Return);
  EXPECT_EQ(field->text(), "plan #workout ");
  EXPECT_EQ(field->cursorPosition(), field->text().size());
  EXPECT_FALSE(field->isPanelShown());
  EXPECT_EQ(submits, 0);
  type("#wor");
  key(Qt::Key_Tab);
  EXPECT_EQ(field->text(), "plan #workout #work ");
  EXPECT_TRUE(field->hasFocus());
  key(Qt::Key_Return);
  EXPECT_EQ(submits, 1);
  EXPECT_EQ(field->text(), "plan #workout #work ");  // the field neither clears nor trims
}

TEST_F(TagFieldTest, ApplyingInTheMiddleOfAWordKeepsTheRest) {
  field->setText("#work");
  field->setCursorPosition(4);  // between r and k: the query is "wor"
  ASSERT_TRUE(field->isPanelShown());
  field->applySuggestion("workout");
  EXPECT_EQ(field->text(), "#workout k");
  EXPECT_EQ(field->cursorPosition(), 9);
  EXPECT_EQ(field->text().mid(field->cursorPosition()), "k");
}

TEST_F(TagFieldTest, EscapeHidesUntilTheNextKeystrokeWithSuggestions) {
  type("#w");
  ASSERT_TRUE(field->isPanelShown());
  key(Qt::Key_Escape);
  EXPECT_FALSE(field->isPanelShown());
  EXPECT_TRUE(field->suggestions().isEmpty());
  type("o");
  EXPECT_TRUE(field->isPanelShown());
}

TEST_F(TagFieldTest, MouseHoverHighlightsAndClickApplies) {
  type("#wo");
  QWidget* panel = field->panel();
  ASSERT_TRUE(panel && panel->isVisible());
  // Entries are 34 px tall below an 8 px shadow margin and 4 px padding.
  const QPoint second(40, 8 + 4 + 34 + 17);
  QTest::mouseMove(panel, second);
  EXPECT_EQ(field->highlightedIndex(), 1);
  QTest::mouseClick(panel, Qt::LeftButton, {}, second);
  EXPECT_EQ(field->text(), "#workout ");
  EXPECT_TRUE(field->hasFocus());
}

TEST_F(TagFieldTest, PanelOpensAboveWhenTheRoomBelowIsShort) {
  window.resize(360, 600);
  type("#wo");
  QWidget* panel = field->panel();
  const QPoint fieldTop = field->mapTo(&window, QPoint(0, 0));
  EXPECT_GT(panel->y(), fieldTop.y());  // below
  // Move the field to the bottom of the window.
  auto* layout = static_cast<QVBoxLayout*>(window.layout());
  layout->insertStretch(0, 1);
  layout->activate();
  field->setCursorPosition(2);
  field->setCursorPosition(3);
  type("r");
  const QPoint fieldTop2 = field->mapTo(&window, QPoint(0, 0));
  ASSERT_GT(fieldTop2.y(), 300);
  EXPECT_LT(panel->y() + panel->height(), fieldTop2.y());  // above
}

TEST_F(TagFieldTest, CompositionTakesTheKeysAndIsUnderlinedInsideATag) {
  type("#wo");
  ASSERT_TRUE(field->isPanelShown());
  compose("rk");  // pinyin-style composing text right after "#wo"
  EXPECT_TRUE(field->controller()->isComposing());
  EXPECT_EQ(field->text(), "#wo");
  // Drawn as one tag "#work" whose composing part is underlined.
  EXPECT_EQ(field->controller()->pieces(), (QList<HighlightPiece>{{0, 3, true, false}, {3, 2, true, true}}));
  // Arrow keys and Enter go to the input method (here: the field), not to the panel.
  const int before = field->highlightedIndex();
  int submits = 0;
  QObject::connect(field, &TagAutocompleteField::submitted, [&] { ++submits; });
  key(Qt::Key_Down);
  EXPECT_EQ(field->highlightedIndex(), before);
  // Committing "标签" ends the composition: "#wo标签" is one tag.
  compose("", "标签");
  EXPECT_FALSE(field->controller()->isComposing());
  EXPECT_EQ(field->text(), "#wo标签");
  EXPECT_EQ(field->controller()->pieces(), (QList<HighlightPiece>{{0, 5, true, false}}));
  EXPECT_EQ(parseHashtags(field->text()).tags, QStringList{"wo标签"});
}

TEST_F(TagFieldTest, IdeographicSpaceBeforeHashStartsATag) {
  known = {"工作"};
  compose("", "写报告");
  compose("", "\u3000#");
  compose("gong");
  compose("", "工");
  EXPECT_EQ(field->text(), "写报告\u3000#工");
  EXPECT_EQ(field->suggestions(), QStringList{"工作"});
  key(Qt::Key_Return);
  EXPECT_EQ(field->text(), "写报告\u3000#工作 ");
  EXPECT_EQ(parseHashtags(field->text()).tags, QStringList{"工作"});
}

}  // namespace
}  // namespace qm
