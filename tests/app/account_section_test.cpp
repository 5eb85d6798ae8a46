// The account group of the settings page: its three states, the shrinking title, Log in (browser,
// else the manual dialog and its messages), Log out, and the question asked before a sign-in link
// that was not started here is accepted.

#include "features/settings/account_section.h"
#include "app/link_navigator.h"
#include "core/deep_links.h"
#include "core/widgets/snack_bar.h"
#include "data/repositories/settings_repository.h"
#include "features/settings/settings_screen.h"
#include "features/settings/settings_widgets.h"
#include "shell_fixture.h"
#include "support/fake_cloud_client.h"

#include <QClipboard>
#include <QDesktopServices>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QUrlQuery>

namespace qm {
namespace {

using test::drainEvents;

// Records the addresses the application asks the system to open.
class UrlRecorder final : public QObject {
  Q_OBJECT
 public:
  // Filled in call order, so index 0 is the first address that Log in handed to the system.
  QList<QUrl> opened;
 public Q_SLOTS:
  // QDesktopServices calls this slot by its name, "open", as given in setUrlHandler, so it must
  // stay a slot with exactly this name. It is called instead of a browser being launched.
  void open(const QUrl& url) { opened << url; }
};

// Each test gets a new settings page inside a shown host widget. The registry and theme come from
// ShellFixture. The fake cloud client only takes part once withClient attaches it. Tests that
// never call it run with no client behind Log in.
class AccountSectionTest : public test::ShellFixture {
 protected:
  // The locale is set to English before any page exists, so the expected texts below are the
  // English ones until a test patches the locale to zh itself.
  void SetUp() override {
    patchSettings([](AppSettings a) {
      a.locale = "en";
      return a;
    });
    // A shown host of fixed size gives the page real geometry, which the grabs and the visibility
    // checks in the tests rely on.
    host = std::make_unique<QWidget>();
    host->resize(360, 700);
    host->show();
  }
  void TearDown() override {
    // This handler is removed here as well as at the end of the Log in test. If an assertion
    // returns early, the UrlRecorder, a stack object that is then gone, would otherwise stay
    // registered for every later https address.
    QDesktopServices::unsetUrlHandler(QStringLiteral("https"));
    // Deleting the host deletes the page parented to it. page is a QPointer, so it reads null
    // afterwards instead of dangling.
    host.reset();
    // Lets deferred deletions and queued signals of the destroyed page run out before the next
    // test's SetUp.
    drainEvents();
  }
  // Makes a new page on every call and deletes no earlier one. Callers that open several pages,
  // such as the screenshot test, close each page themselves. Every notice the page emits is
  // appended to notices, so tests read notices by index in emission order.
  SettingsScreen& open() {
    page = new SettingsScreen(*registry, *theme, SettingsServices{nullptr, nullptr, nullptr}, host.get());
    // The page itself is the connection's context object, so the lambda stops being called once
    // the page is destroyed.
    QObject::connect(page, &SettingsScreen::notice, page, [this](const QString& text) { notices << text; });
    page->showOverParent();
    // The account group is opened so that its row, buttons and labels are laid out and can be
    // found and checked for visibility.
    page->group(QStringLiteral("groupAccount"))->setOpen(true, false);
    drainEvents();
    return *page;
  }
  // A missing widget is reported by its object name through EXPECT_TRUE, because an ASSERT cannot
  // be used in a function that returns a value. The null is still returned to the caller.
  template <typename W>
  W* find(const char* name) {
    W* w = page->findChild<W*>(QLatin1String(name));
    EXPECT_TRUE(w) << "no " << name;
    return w;
  }
  // Gives the auth service the fake client. drainEvents lets the effects of attaching settle
  // before the page is opened or Log in is pressed.
  void withClient() {
    registry->authServiceProvider().attach(&client);
    drainEvents();
  }
  // Looks the dialog up again on every call. It therefore returns null until the dialog is open,
  // which lets QM_WAIT_TRUE poll it.
  QLineEdit* manualField() {
    QWidget* d = openDialog("manualLoginDialog");
    return d ? d->findChild<QLineEdit*>(QStringLiteral("manualLoginField")) : nullptr;
  }
  // Waits for the dialog, types the text, and presses OK. The second openDialog lookup goes
  // unchecked because the wait and the ASSERT above only pass once the dialog exists.
  void submitManual(const QString& text) {
    QM_WAIT_TRUE(manualField());
    QLineEdit* field = manualField();
    ASSERT_TRUE(field);
    field->setText(text);
    openDialog("manualLoginDialog")->findChild<QPushButton*>(QStringLiteral("manualLoginOk"))->click();
    drainEvents();
  }

  std::unique_ptr<QWidget> host;
  // Held weakly because the page is owned by the host, not by the fixture.
  QPointer<SettingsScreen> page;
  QStringList notices;
  // Attached to the registry only through withClient. Its user field is what the Log out check
  // reads.
  test::FakeCloudClient client;
};

// No client is attached here. Each state is set directly as a snapshot, then the title, the
// subtitle and the two buttons are checked.
TEST_F(AccountSectionTest, RowFollowsTheSignInState) {
  struct Case {
    const char* name;
    AuthStateSnapshot snapshot;
    QString title;
    QString subtitle;
    bool login;
    bool logout;
  };
  // The two booleans are the visibility of Log in and of Log out. Signed out shows only Log in,
  // signed in shows only Log out, and not configured shows neither. A signed-in user with an empty
  // email gets the generic title instead of an address.
  const Case cases[] = {
      {"not configured",
       {false, std::nullopt},
       "Account & Sync",
       "Supabase not configured — running in local offline mode",
       false,
       false},
      {"signed out", {true, std::nullopt}, "Account & Sync", "Not logged in · sync disabled", true, false},
      {"signed in", {true, AuthUser{"u1", "ann@example.com"}}, "ann@example.com", "Logged in · auto sync", false, true},
      {"signed in, no email", {true, AuthUser{"u1", ""}}, "Logged in", "Logged in · auto sync", false, true},
  };
  open();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    registry->authServiceProvider().setSnapshot(c.snapshot);
    drainEvents();
    EXPECT_EQ(find<QLabel>("accountTitle")->text(), c.title);
    EXPECT_EQ(find<QLabel>("accountSubtitle")->text(), c.subtitle);
    auto* body = page->group(QStringLiteral("groupAccount"));
    // Visibility is measured relative to the group body, so the answer depends only on the
    // section's own show and hide logic.
    EXPECT_EQ(find<QPushButton>("accountLoginButton")->isVisibleTo(body), c.login);
    EXPECT_EQ(find<QPushButton>("accountLogoutButton")->isVisibleTo(body), c.logout);
  }
  // The last case, signed in with no email, is still in force here. So in zh the title is the
  // generic signed-in text and Log out is shown, ready to be checked.
  patchSettings([](AppSettings a) {
    a.locale = "zh";
    return a;
  });
  drainEvents();
  EXPECT_EQ(find<QLabel>("accountTitle")->text(), QStringLiteral("已登录"));
  EXPECT_EQ(find<QPushButton>("accountLogoutButton")->text(), QStringLiteral("退出登录"));
}

// Worked numbers from the checks below. The pair 200 and 160 gives 16 × 160 / 200 = 12.8. The pair
// 400 and 160 would give 6.4 and is held at the floor of 10. The pair 100 and 200 would give 32
// and is capped at 16. Zeros give the full 16.
TEST_F(AccountSectionTest, LongEmailShrinksBetween16And10) {
  EXPECT_EQ(AccountTitle::fittedPixelSize(100, 200), 16);
  EXPECT_EQ(AccountTitle::fittedPixelSize(200, 160), 12.8);
  EXPECT_EQ(AccountTitle::fittedPixelSize(400, 160), 10);
  EXPECT_EQ(AccountTitle::fittedPixelSize(0, 0), 16);
  open();
  // A long address must be drawn between the two bounds. Signing in again with a one-letter
  // address must return the title to the full 16.
  signIn(QStringLiteral("a.very.long.address.for.someone.who.likes.dots"));
  auto* title = page->findChild<AccountTitle*>(QStringLiteral("accountTitle"));
  ASSERT_TRUE(title);
  EXPECT_LT(title->drawnPixelSize(), 16);
  EXPECT_GE(title->drawnPixelSize(), 10);
  signIn(QStringLiteral("x"));
  EXPECT_EQ(title->drawnPixelSize(), 16);
}

// Log in opens the page with a fresh state and, browser or not, the waiting sheet with that address to
// copy; the callback that carries the state signs in without a question and closes the sheet.
TEST_F(AccountSectionTest, LogInOpensThePageWithItsStateAndTheWaitingSheet) {
  UrlRecorder recorder;
  // From here on, https addresses go to the recorder, so the test sees exactly the address that
  // Log in opens and no browser starts.
  QDesktopServices::setUrlHandler(QStringLiteral("https"), &recorder, "open");
  withClient();
  open();
  // No sign-in is pending before the click. The click starts one, tied to the state carried in the
  // opened address.
  EXPECT_FALSE(registry->authServiceProvider().signInPending());
  find<QPushButton>("accountLoginButton")->click();
  QM_WAIT_EQ(recorder.opened.size(), 1);
  QUrl opened = recorder.opened.value(0);
  const QString state = QUrlQuery(opened).queryItemValue(QStringLiteral("state"));
  // Only the length is fixed. The value changes with every click and is reused below to build the
  // callback link that this sign-in accepts.
  EXPECT_EQ(state.size(), 43);
  EXPECT_TRUE(registry->authServiceProvider().signInPending());
  QM_WAIT_TRUE(openDialog("manualLoginDialog"));
  QWidget* sheet = openDialog("manualLoginDialog");
  EXPECT_EQ(sheet->findChild<QLabel*>(QStringLiteral("manualLoginText"))->text(),
            QStringLiteral("Finish signing in in your browser. If no browser opened, open this address in one:"));
  EXPECT_EQ(sheet->findChild<QLineEdit*>(QStringLiteral("signInPageLink"))->text(), opened.toString());
  sheet->grab().save(test::screensDir() + QStringLiteral("/account_sign_in_sheet_en.png"));
  sheet->findChild<QPushButton*>(QStringLiteral("signInCopyLink"))->click();
  // The copy button puts the same full address, state included, on the clipboard.
  EXPECT_EQ(QGuiApplication::clipboard()->text(), opened.toString());
  // With the query removed, what remains is the fixed sign-in page address that the test
  // configuration uses.
  opened.setQuery(QString());
  EXPECT_EQ(opened, QUrl(QStringLiteral("https://cloud.invalid/auth.html")));

  // A failed link opened meanwhile is said in the sheet; the one with the state signs in and closes it.
  test::await(_handleAppLink(QUrl(QStringLiteral("quillmere://login-callback?code=abc")), *registry, nullptr));
  auto* error = sheet->findChild<QLabel*>(QStringLiteral("manualLoginError"));
  QM_WAIT_TRUE(error->isVisible());
  EXPECT_EQ(
      error->text(),
      QStringLiteral("Login failed: This link holds a code, not a session, and cannot sign you in; request a new one "
                     "with Log in"));
  // This link carries the pending state, so it is accepted without the confirmation question. The
  // sheet closes once the user is set.
  test::await(_handleAppLink(
      QUrl(QStringLiteral("quillmere://login-callback?state=%1#access_token=x&user=u7&email=ann@example.com")
               .arg(state)),
      *registry, nullptr));
  QM_WAIT_TRUE(registry->authServiceProvider().current().user);
  QM_WAIT_TRUE(!openDialog("manualLoginDialog"));
  EXPECT_EQ(find<QLabel>("accountTitle")->text(), QStringLiteral("ann@example.com"));
  QDesktopServices::unsetUrlHandler(QStringLiteral("https"));
}

TEST_F(AccountSectionTest, WithoutABrowserTheManualDialogSignsIn) {
  withClient();
  open();
  // The offscreen platform opens no browser: the sheet says where to go by hand.
  find<QPushButton>("accountLoginButton")->click();
  QM_WAIT_TRUE(openDialog("manualLoginDialog"));
  QWidget* dialog = openDialog("manualLoginDialog");
  EXPECT_TRUE(
      dialog->findChild<QLabel*>(QStringLiteral("manualLoginText"))
          ->text()
          .startsWith(QStringLiteral("Could not open browser — please visit https://cloud.invalid/auth.html?state=")));
  // The placeholder shows the form of link the field expects.
  EXPECT_EQ(manualField()->placeholderText(), QStringLiteral("quillmere://login-callback#..."));
  // OK on nothing (or blanks) keeps the dialog.
  submitManual(QStringLiteral("   "));
  EXPECT_TRUE(openDialog("manualLoginDialog"));
  // With no sheet error label to write to, the failure of the code link arrives as the page's
  // first notice, index 0.
  submitManual(QStringLiteral("quillmere://login-callback?code=abc"));
  QM_WAIT_EQ(notices.value(0),
             QStringLiteral("Login failed: This link holds a code, not a session, and cannot sign you "
                            "in; request a new one with Log in"));
  EXPECT_FALSE(registry->authServiceProvider().current().user);

  // A second click starts a new sign-in with a new state. The state must therefore be read from
  // this sheet, not from the first one.
  find<QPushButton>("accountLoginButton")->click();
  // The link the page sends back carries the state of the address the sheet shows.
  QM_WAIT_TRUE(openDialog("manualLoginDialog"));
  const QString shown =
      openDialog("manualLoginDialog")->findChild<QLineEdit*>(QStringLiteral("signInPageLink"))->text();
  const QString state = QUrlQuery(QUrl(shown)).queryItemValue(QStringLiteral("state"));
  ASSERT_EQ(state.size(), 43) << shown.toStdString();
  // The blanks on both sides are trimmed before parsing, which the success notice at index 1
  // confirms.
  submitManual(QStringLiteral("  quillmere://login-callback?state=%1#access_token=x&user=u7&email=ann@example.com  ")
                   .arg(state));
  QM_WAIT_EQ(notices.value(1), QStringLiteral("Logged in successfully!"));
  EXPECT_EQ(find<QLabel>("accountTitle")->text(), QStringLiteral("ann@example.com"));

  // Log out clears both the section's row and the fake client's user.
  find<QPushButton>("accountLogoutButton")->click();
  QM_WAIT_EQ(find<QLabel>("accountSubtitle")->text(), QStringLiteral("Not logged in · sync disabled"));
  EXPECT_FALSE(client.user);

  // Failures are worded in the interface language, whatever the system's texts are in.
  patchSettings([](AppSettings a) {
    a.locale = "zh";
    return a;
  });
  drainEvents();
  // The third notice, index 2, must be the zh failure text for input that is not a link.
  find<QPushButton>("accountLoginButton")->click();
  submitManual(QStringLiteral("不是链接"));
  QM_WAIT_EQ(notices.value(2), QStringLiteral("登录失败: 这不是登录链接"));
}

// No client is attached, and the snapshot says no cloud is configured. handleManualLogin is
// awaited directly, and it must answer with the offline notice instead of trying to sign in.
TEST_F(AccountSectionTest, ManualLoginWithoutTheCloudSaysSo) {
  open();
  auto* section = page->findChild<AccountSection*>(QStringLiteral("accountRow"));
  ASSERT_TRUE(section);
  registry->authServiceProvider().setSnapshot({false, std::nullopt});
  test::await(section->handleManualLogin(QStringLiteral("quillmere://login-callback#access_token=x")));
  EXPECT_EQ(notices.value(0), QStringLiteral("Supabase not configured — running in local offline mode"));
}

TEST_F(AccountSectionTest, ALinkNotStartedHereIsConfirmedInADialogNamingTheAccount) {
  withClient();
  MainShell& s = showShell();
  // Installed over the shell, so links that no Log in started are first put to the user in a
  // dialog.
  installSignInConfirmation(*registry, &s);
  test::await(
      _handleAppLink(QUrl(QStringLiteral("quillmere://login-callback#access_token=x&user=u9&email=eve@example.com")),
                     *registry, nullptr));
  QM_WAIT_TRUE(openDialog("signInLinkDialog"));
  QWidget* dialog = openDialog("signInLinkDialog");
  ASSERT_TRUE(dialog);
  EXPECT_TRUE(dialog->findChild<QLabel*>(QStringLiteral("signInLinkDialogText"))
                  ->text()
                  .contains(QStringLiteral("eve@example.com")));
  // While the question is open, nobody is signed in yet.
  EXPECT_FALSE(registry->authServiceProvider().current().user);
  dialog->findChild<QPushButton*>(QStringLiteral("signInLinkConfirm"))->click();
  QM_WAIT_TRUE(registry->authServiceProvider().current().user);
  EXPECT_EQ(registry->authServiceProvider().current().user->email, QStringLiteral("eve@example.com"));
  // The shell's reactions: the user id cached for code without the cloud client.
  QM_WAIT_EQ(test::await(registry->settingsRepoProvider().getString(QStringLiteral("_auth_cached_user_id")))
                 .value_or(QString()),
             QStringLiteral("u9"));

  // Declined: the signed-in account stays.
  test::await(_handleAppLink(
      QUrl(QStringLiteral("quillmere://login-callback#access_token=y&user=u10&email=mallory@example.com")), *registry,
      nullptr));
  // A second link that nobody requested, arriving while u9 is signed in, is asked about again, and
  // the dialog names the new account.
  QM_WAIT_TRUE(openDialog("signInLinkDialog"));
  dialog = openDialog("signInLinkDialog");
  ASSERT_TRUE(dialog);
  EXPECT_TRUE(dialog->findChild<QLabel*>(QStringLiteral("signInLinkDialogText"))
                  ->text()
                  .contains(QStringLiteral("mallory@example.com")));
  dialog->findChild<QPushButton*>(QStringLiteral("signInLinkCancel"))->click();
  drainEvents();
  // Cancel leaves the earlier account, u9, signed in.
  EXPECT_EQ(registry->authServiceProvider().current().user->id, QStringLiteral("u9"));

  // A link that fails is said over the shell, not only logged.
  test::await(_handleAppLink(QUrl(QStringLiteral("quillmere://login-callback?code=abc")), *registry, nullptr));
  // With no sign-in sheet open, a failing link is shown in the shell's snack bar.
  QM_WAIT_TRUE(s.snackBars()->isShowing());
  EXPECT_TRUE(s.snackBars()->text().startsWith(QStringLiteral("Login failed: This link holds a code")));
}

// For 2 languages × 2 themes × 3 states, this saves 12 images. Each image is the top 200 pixels of
// the page, where the account row sits.
TEST_F(AccountSectionTest, ScreenshotsOfTheThreeStates) {
  const AuthStateSnapshot states[] = {{false, std::nullopt},
                                      {true, std::nullopt},
                                      {true, AuthUser{"u1", "someone.with.a.rather.long.address@example.com"}}};
  const char* names[] = {"offline", "signed_out", "signed_in"};
  for (const char* language : {"en", "zh"}) {
    // The lambda captures language by reference. That is fine because the patch is applied before
    // the loop moves on.
    patchSettings([&](AppSettings a) {
      a.locale = language;
      return a;
    });
    for (const char* mode : {"light", "dark"}) {
      theme->setMode(mode, false);
      // Each theme gets a new page, built in that theme. closePage and drainEvents below remove
      // the page before the next one is created.
      open();
      for (int i = 0; i < 3; ++i) {
        registry->authServiceProvider().setSnapshot(states[i]);
        drainEvents();
        const QImage image = page->grab(QRect(0, 0, page->width(), 200)).toImage();
        EXPECT_FALSE(image.isNull());
        image.save(test::screensDir() +
                   QStringLiteral("/account_%1_%2_%3.png").arg(QLatin1String(names[i]), mode, language));
      }
      page->closePage();
      drainEvents();
    }
  }
}

}  // namespace
}  // namespace qm

#include "account_section_test.moc"
