// The profile part of the settings page: signed-out state, the bootstrap's default profile, the
// nickname dialog and its notices, the country list by keyboard, and the Anonymous switch, each
// written through the profile repository.

#include "data/repositories/profile_repository.h"
#include "features/settings/profile_section.h"
#include "features/settings/settings_screen.h"
#include "features/settings/settings_widgets.h"
#include "shell_fixture.h"
#include "support/await.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QTest>

namespace qm {
namespace {

using test::await;
using test::drainEvents;

// Tests the profile part of the settings page by driving a real SettingsScreen through the
// keyboard and mouse, then reading the result back from the profile repository. SetUp builds a
// host window and the page with empty services, collects each notice the page emits, and opens the
// account group. Tests sign in through the fixture, wait for the stored profile, then act on rows
// and dialogs. The helpers find widgets by object name, await repository reads, and open the
// nickname dialog by keyboard.
class ProfileSectionTest : public test::ShellFixture {
 protected:
  void SetUp() override {
    // English is set before the page is built, so the first labels are already in the English text
    // the tests compare against.
    patchSettings([](AppSettings a) {
      a.locale = "en";
      return a;
    });
    host = std::make_unique<QWidget>();
    host->resize(400, 760);
    host->show();
    page = new SettingsScreen(*registry, *theme, SettingsServices{nullptr, nullptr, nullptr}, host.get());
    // Notices are kept in order, and tests read the last one with notices.value(size - 1), which
    // yields an empty string rather than failing when none came.
    QObject::connect(page, &SettingsScreen::notice, page, [this](const QString& text) { notices << text; });
    page->showOverParent();
    // The account group must be open for its rows to be laid out and for isVisibleTo checks
    // against the group to mean anything.
    page->group(QStringLiteral("groupAccount"))->setOpen(true, false);
    drainEvents();
  }
  void TearDown() override {
    // The page is a child of host, so this deletes it too and the QPointer page becomes null;
    // drainEvents then runs any deferred deletions.
    host.reset();
    drainEvents();
  }
  // EXPECT is used instead of ASSERT because gtest's ASSERT macros only compile in functions
  // returning void; a missing widget is reported and null is returned.
  template <typename W>
  W* find(const char* name) {
    W* w = page->findChild<W*>(QLatin1String(name));
    EXPECT_TRUE(w) << "no " << name;
    return w;
  }
  // Yields nullopt while the repository has no profile for the user, which signInAs polls on.
  std::optional<Profile> stored(const QString& user) { return await(registry->profileRepoProvider().find(user)); }
  void signInAs(const QString& user) {
    signIn(user);
    QM_WAIT_TRUE(stored(user).has_value());
    drainEvents();
  }
  // Null while no nickname dialog is open, so QM_WAIT_TRUE(nicknameField()) waits for the dialog
  // to appear.
  QLineEdit* nicknameField() {
    QWidget* d = openDialog("nicknameDialog");
    return d ? d->findChild<QLineEdit*>(QStringLiteral("nicknameField")) : nullptr;
  }
  void saveNickname(const QString& text) {
    // The row needs the focus for Return to reach it, so the dialog is opened the keyboard way.
    find<ActionRow>("profileNicknameRow")->setFocus();
    QTest::keyClick(find<ActionRow>("profileNicknameRow"), Qt::Key_Return);
    QM_WAIT_TRUE(nicknameField());
    nicknameField()->setText(text);
    openDialog("nicknameDialog")->findChild<QPushButton*>(QStringLiteral("nicknameOk"))->click();
    // Only starts the write; callers still wait with QM_WAIT_EQ for the stored value and the
    // label.
    drainEvents();
  }

  std::unique_ptr<QWidget> host;
  QPointer<SettingsScreen> page;
  QStringList notices;
};

TEST_F(ProfileSectionTest, SignedOutRowsAreDisabledWithTheNote) {
  signOut();
  auto* body = page->group(QStringLiteral("groupAccount"));
  EXPECT_FALSE(find<ActionRow>("profileNicknameRow")->isEnabled());
  EXPECT_FALSE(find<ActionRow>("profileCountryRow")->isEnabled());
  EXPECT_FALSE(find<QCheckBox>("profileAnonymousSwitch")->isEnabled());
  EXPECT_FALSE(find<QCheckBox>("profileAnonymousSwitch")->isChecked());
  EXPECT_TRUE(find<QLabel>("profileSignedOutNote")->isVisibleTo(body));
  EXPECT_EQ(find<QLabel>("profileNicknameValue")->text(), QStringLiteral("Anonymous"));
  EXPECT_EQ(find<QLabel>("profileCountryValue")->text(), QStringLiteral("Not set"));

  signInAs(QStringLiteral("ann"));  // email ann@example.com
  EXPECT_TRUE(find<ActionRow>("profileNicknameRow")->isEnabled());
  EXPECT_FALSE(find<QLabel>("profileSignedOutNote")->isVisibleTo(body));
  QM_WAIT_EQ(find<QLabel>("profileNicknameValue")->text(), QStringLiteral("ann"));
  // A profile made at sign-in has not been pushed yet, so syncedAt is unset.
  EXPECT_FALSE(stored(QStringLiteral("ann"))->syncedAt);

  // The locale is changed while the page is already open, so these checks cover labels that are
  // retranslated in place.
  patchSettings([](AppSettings a) {
    a.locale = "zh";
    return a;
  });
  EXPECT_EQ(find<QLabel>("profileNicknameTitle")->text(), QStringLiteral("昵称"));
  EXPECT_EQ(find<QCheckBox>("profileAnonymousSwitch")->accessibleName(), QStringLiteral("在排行榜匿名"));
}

TEST_F(ProfileSectionTest, NicknameDialogSavesTrimmedAndSaysWhatWentWrong) {
  signInAs(QStringLiteral("ann"));
  saveNickname(QStringLiteral("  Potato  "));
  QM_WAIT_EQ(stored(QStringLiteral("ann"))->nickname, QStringLiteral("Potato"));
  QM_WAIT_EQ(find<QLabel>("profileNicknameValue")->text(), QStringLiteral("Potato"));
  EXPECT_GE(sync->profilePushes, 1);

  // Whitespace only trims to nothing, so the stored nickname stays "Potato" and a notice is
  // expected instead.
  saveNickname(QStringLiteral("   "));
  QM_WAIT_EQ(notices.value(notices.size() - 1), QStringLiteral("Anonymous"));
  EXPECT_EQ(stored(QStringLiteral("ann"))->nickname, QStringLiteral("Potato"));

  // The field keeps at most 20 code units.
  find<ActionRow>("profileNicknameRow")->setFocus();
  // Space opens the row as Return does in saveNickname.
  QTest::keyClick(find<ActionRow>("profileNicknameRow"), Qt::Key_Space);
  QM_WAIT_TRUE(nicknameField());
  // Setting 25 characters ends with 20, so the limit lies in the field itself, not in the save.
  nicknameField()->setText(QString(25, QLatin1Char('x')));
  EXPECT_EQ(nicknameField()->text().size(), 20);
  openDialog("nicknameDialog")->findChild<QPushButton*>(QStringLiteral("nicknameCancel"))->click();
  drainEvents();

  // With the push answering takenConflict, the local store still keeps "Tomato"; only the notice
  // tells the user.
  sync->profilePushOutcome = ProfilePushOutcome::takenConflict;
  saveNickname(QStringLiteral("Tomato"));
  QM_WAIT_EQ(notices.value(notices.size() - 1), QStringLiteral("This nickname is taken. Try another."));
  EXPECT_EQ(stored(QStringLiteral("ann"))->nickname, QStringLiteral("Tomato"));
}

TEST_F(ProfileSectionTest, CountryByKeyboardAndAnonymousSwitch) {
  signInAs(QStringLiteral("ann"));
  find<ActionRow>("profileCountryRow")->setFocus();
  QTest::keyClick(find<ActionRow>("profileCountryRow"), Qt::Key_Return);
  QM_WAIT_TRUE(openDialog("countryDialog"));
  QWidget* dialog = openDialog("countryDialog");
  auto* search = dialog->findChild<QLineEdit*>(QStringLiteral("countrySearch"));
  ASSERT_TRUE(search);
  // "zeal" narrows the list, and Return picks the match, which is stored as the code "NZ" and
  // shown with its flag.
  QTest::keyClicks(search, QStringLiteral("zeal"));
  QTest::keyClick(search, Qt::Key_Return);
  QM_WAIT_EQ(stored(QStringLiteral("ann"))->country, std::optional<QString>(QStringLiteral("NZ")));
  QM_WAIT_EQ(find<QLabel>("profileCountryValue")->text(), QString::fromUtf8("🇳🇿  New Zealand"));

  find<QCheckBox>("profileAnonymousSwitch")->click();
  QM_WAIT_TRUE(stored(QStringLiteral("ann"))->anonymousInLeaderboard);
  EXPECT_FALSE(stored(QStringLiteral("ann"))->syncedAt);
  QM_WAIT_TRUE(sync->profilePushes >= 2);
  // Another writer's change reaches the switch through the stream.
  await(registry->profileRepoProvider().updateAnonymousInLeaderboard(QStringLiteral("ann"), false));
  QM_WAIT_TRUE(!find<QCheckBox>("profileAnonymousSwitch")->isChecked());
}

TEST_F(ProfileSectionTest, CountrySearchWithNoMatchKeepsCancelInTheDialog) {
  signInAs(QStringLiteral("ann"));
  find<ActionRow>("profileCountryRow")->setFocus();
  QTest::keyClick(find<ActionRow>("profileCountryRow"), Qt::Key_Return);
  QM_WAIT_TRUE(openDialog("countryDialog"));
  QWidget* dialog = openDialog("countryDialog");
  drainEvents();
  // Taken after events settle, so the later comparison shows that hiding the list does not resize
  // the dialog.
  const QSize before = dialog->size();
  QTest::keyClicks(dialog->findChild<QLineEdit*>(QStringLiteral("countrySearch")), QStringLiteral("qqqq"));
  drainEvents();
  auto* none = dialog->findChild<QLabel*>(QStringLiteral("countryNoMatch"));
  auto* cancel = dialog->findChild<QPushButton*>(QStringLiteral("countryCancel"));
  ASSERT_TRUE(none && cancel);
  EXPECT_TRUE(none->isVisible());
  EXPECT_FALSE(dialog->findChild<QWidget*>(QStringLiteral("countryList"))->isVisible());
  EXPECT_TRUE(cancel->isVisible());
  // The button's rectangle, mapped into dialog coordinates, must lie wholly inside the dialog.
  EXPECT_TRUE(dialog->rect().contains(QRect(cancel->mapTo(dialog, QPoint(0, 0)), cancel->size())));
  EXPECT_EQ(dialog->size(), before);
  cancel->click();
  drainEvents();
  EXPECT_FALSE(stored(QStringLiteral("ann"))->country);
}

TEST_F(ProfileSectionTest, ScreenshotsSignedInAndTheCountryList) {
  signInAs(QStringLiteral("someone.with.a.long.name"));
  await(registry->profileRepoProvider().updateCountry(QStringLiteral("someone.with.a.long.name"), QStringLiteral("CN")));
  for (const char* language : {"en", "zh"}) {
    patchSettings([&](AppSettings a) {
      a.locale = language;
      return a;
    });
    for (const char* mode : {"light", "dark"}) {
      theme->setMode(mode, false);
      drainEvents();
      // Only the top 430 pixels are grabbed, and each image is named by mode and language.
      const QImage image = page->grab(QRect(0, 0, page->width(), 430)).toImage();
      EXPECT_FALSE(image.isNull());
      image.save(test::screensDir() + QStringLiteral("/profile_%1_%2.png").arg(mode, language));
    }
  }
  find<ActionRow>("profileCountryRow")->setFocus();
  QTest::keyClick(find<ActionRow>("profileCountryRow"), Qt::Key_Return);
  QM_WAIT_TRUE(openDialog("countryDialog"));
  // The loops ended on "zh" and "dark", which is why this shot is saved under that name.
  QWidget* dialog = openDialog("countryDialog");
  drainEvents();
  dialog->grab().save(test::screensDir() + QStringLiteral("/profile_country_list_dark_zh.png"));
  // Escape goes to the search field, where key input lands while the dialog is open.
  QTest::keyClick(dialog->findChild<QLineEdit*>(QStringLiteral("countrySearch")), Qt::Key_Escape);
  drainEvents();
}

}  // namespace
}  // namespace qm
