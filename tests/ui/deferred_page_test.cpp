// Pages built on first need: nothing at construction, once when shown or asked for, and a page
// shown before it was built shows its content.

#include "core/widgets/deferred_page.h"

#include <QLabel>
#include <QTest>

#include <gtest/gtest.h>

namespace qm {
namespace {

TEST(DeferredPage, BuildsOnceWhenShownOrAsked) {
  int built = 0;
  const auto factory = [&built] {
    ++built;
    auto* label = new QLabel(QStringLiteral("content"));
    label->setObjectName(QStringLiteral("content"));
    return label;
  };

  DeferredPage asked(factory);
  EXPECT_EQ(built, 0);
  QWidget* content = asked.build();
  EXPECT_EQ(asked.build(), content);
  EXPECT_EQ(built, 1);
  asked.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&asked));
  EXPECT_TRUE(content->isVisible());
  EXPECT_EQ(built, 1);

  DeferredPage shown(factory);
  shown.resize(200, 100);
  shown.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&shown));
  EXPECT_EQ(built, 2);
  ASSERT_TRUE(shown.isBuilt());
  auto* label = shown.findChild<QLabel*>(QStringLiteral("content"));
  ASSERT_NE(label, nullptr);
  EXPECT_TRUE(label->isVisible()) << "a page built while shown shows its content";
  EXPECT_EQ(label->size(), shown.size()) << "the content fills the page";
}

}  // namespace
}  // namespace qm
