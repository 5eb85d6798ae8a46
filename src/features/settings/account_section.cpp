/*
 * Builds the account row of the settings page and its sign-in flow. refresh reads the latest auth
 * snapshot and picks one of three looks (not configured, signed out, signed in), then refreshSync
 * fills the sync line under it, shown only when signed in and the sync service is not a no-op. Log
 * in runs openAuthPage, which starts a sign-in, stores the page address with its state in
 * pageAddress_, tries the browser and then always awaits showManualLoginDialog; a pasted link goes
 * on to handleManualLogin. Each coroutine takes a mounted guard first and checks it after
 * awaiting, so nothing touches the section or calls say_ once it is gone.
 */
#include "features/settings/account_section.h"

#include "base/async.h"
#include "base/log.h"
#include "core/registry.h"
#include "core/theme/app_theme.h"
#include "core/widgets/dialogs.h"
#include "core/widgets/mounted.h"
#include "data/sync/cloud_config.h"
#include "data/sync/sync_service.h"
#include "features/settings/form_dialog.h"
#include "features/settings/settings_dialogs.h"
#include "features/settings/settings_rows.h"
#include "features/settings/settings_widgets.h"
#include "features/settings/sync_indicator_logic.h"
#include "l10n/app_localizations.h"

#include <QClipboard>
#include <QDesktopServices>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QUrlQuery>
#include <QVBoxLayout>

#include <algorithm>
#include <stdexcept>

namespace qm {

namespace {
// Title pixel sizes: text is measured at kTitleMax and shrunk no further than kTitleMin.
constexpr qreal kTitleMax = 16;
constexpr qreal kTitleMin = 10;

// The waiting sheet after Log in ("manualLoginDialog"): what to do in the browser (or, when none
// opened, where to go by hand), the page's address with its state ("signInPageLink", copied by
// "signInCopyLink"), and the field for the callback link ("manualLoginField"). It closes by itself
// once a sign-in arrives, and shows why a link opened meanwhile failed ("manualLoginError").
QCoro::Task<std::optional<QString>> askSignInCallback(QWidget* parent, QUrl address, bool browserOpened,
                                                      std::shared_ptr<const AppLocalizations> strings,
                                                      AuthService* auth, QColor errorColour) {
  // strings is held by shared_ptr so the failure handler below can still word messages while the
  // dialog waits.
  const AppLocalizations& s = *strings;
  const QString shown = address.toString();
  // FormDialog deletes itself on close, so the dialog is held through a QPointer and the typed
  // link is copied into the shared answer before accept.
  QPointer<FormDialog> dialog = new FormDialog(parent, QStringLiteral("manualLoginDialog"), s.logInSignUp());
  auto* text = new QLabel(browserOpened ? s.signInWaitingText() : s.manualLoginText(shown), dialog);
  text->setObjectName(QStringLiteral("manualLoginText"));
  text->setWordWrap(true);
  text->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
  setTextStyle(text, TextStyle::BodyMedium);
  dialog->body()->addWidget(text);
  auto* linkRow = new QHBoxLayout;
  auto* link = new QLineEdit(shown, dialog);
  link->setObjectName(QStringLiteral("signInPageLink"));
  link->setReadOnly(true);
  link->setAccessibleName(s.signInCopyLink());
  link->setCursorPosition(0);
  auto* copy = new QPushButton(s.signInCopyLink(), dialog);
  copy->setObjectName(QStringLiteral("signInCopyLink"));
  copy->setProperty("variant", QStringLiteral("text"));
  copy->setAutoDefault(false);
  linkRow->addWidget(link, 1);
  linkRow->addWidget(copy);
  dialog->body()->addLayout(linkRow);
  // The address is captured by value, so the copy button does not depend on the line edit's
  // current text.
  QObject::connect(copy, &QPushButton::clicked, dialog.data(),
                   [shown] { QGuiApplication::clipboard()->setText(shown); });
  auto* caption = new QLabel(s.loginCallbackUrlLabel(), dialog);
  setTextStyle(caption, TextStyle::LabelLarge);
  dialog->body()->addWidget(caption);
  auto* field = new QLineEdit(dialog);
  field->setObjectName(QStringLiteral("manualLoginField"));
  field->setAccessibleName(s.loginCallbackUrlLabel());
  field->setPlaceholderText(s.loginCallbackHint());
  caption->setBuddy(field);
  dialog->body()->addWidget(field);
  auto* error = new QLabel(dialog);
  error->setObjectName(QStringLiteral("manualLoginError"));
  error->setWordWrap(true);
  QPalette errorPalette = error->palette();
  errorPalette.setColor(QPalette::WindowText, errorColour);
  error->setPalette(errorPalette);
  setTextStyle(error, TextStyle::BodySmall);
  error->setVisible(false);
  dialog->body()->addWidget(error);
  auto [cancel, ok] = dialog->addButtons(QStringLiteral("manualLogin"), s.cancel(), s.confirmCap());
  // Lives outside the dialog so the text survives the dialog's deletion and can be returned after
  // openDialog finishes.
  auto answer = std::make_shared<QString>();
  QObject::connect(ok, &QPushButton::clicked, dialog.data(), [dialog = dialog.data(), field, answer] {
    *answer = field->text().trimmed();
    // An empty or whitespace-only field leaves the dialog open instead of accepting with nothing.
    if (answer->isEmpty()) return;  // nothing pasted yet: the dialog stays
    dialog->accept();
  });
  // The link came through the browser after all: nothing is left to wait for.
  QObject::connect(auth, &AuthService::changed, dialog.data(), [dialog = dialog.data()](const AuthStateSnapshot& now) {
    // Rejecting makes the result non-Accepted, so the coroutine returns nullopt and the caller
    // does not try to sign in a second time.
    if (now.user) dialog->reject();
  });
  // The label stays in place and the dialog open, so the user can paste another link after a
  // failure.
  QObject::connect(auth, &AuthService::linkFailed, dialog.data(), [error, strings](const SignInFailure& failure) {
    error->setText(strings->loginFailed() + QStringLiteral(": ") + signInFailureText(failure, *strings));
    error->setAccessibleName(error->text());
    error->setVisible(true);
  });
  field->setFocus();
  // Suspends until the dialog closes by OK, Cancel or the auth change above.
  const int result = co_await openDialog(dialog);
  if (result != QDialog::Accepted) co_return std::nullopt;
  co_return *answer;
}

// A run started from the button: its outcome reaches the indicator through the service's activity;
// a failure is only logged here.
QCoro::Task<> syncFromButton(SyncService* sync) {
  // The task runs detached from a button, so an exception is caught here instead of escaping.
  try {
    co_await sync->syncNow();
  } catch (const std::exception& e) {
    log::debug(QStringLiteral("Sync failed: ") + QString::fromUtf8(e.what()));
  }
}
}  // namespace

// Any state already in the page's query is removed first so exactly one remains:
// "auth.html?lang=en&state=old" with state "abc" gives "auth.html?lang=en&state=abc".
QUrl signInPageAddress(const QString& page, const QString& state) {
  QUrl url(page);
  QUrlQuery query(url);
  query.removeAllQueryItems(QStringLiteral("state"));
  query.addQueryItem(QStringLiteral("state"), state);
  url.setQuery(query);
  return url;
}

// ---- AccountTitle

AccountTitle::AccountTitle(QWidget* parent) : QLabel(parent) {
  // Ignored horizontal policy lets layouts give the title less than its text width; paintEvent
  // then shrinks the font to fit.
  setWordWrap(false);
  setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
}

qreal AccountTitle::fittedPixelSize(qreal widthAt16, qreal room) {
  // Text that fits, or a zero width (nothing to measure), keeps 16 px and also avoids dividing by
  // zero.
  if (widthAt16 <= room || widthAt16 <= 0) return kTitleMax;
  // Scaled in proportion, then clamped: 200 px of text in 150 px of room gives 16 × 150 ÷ 200 =
  // 12; 400 in 100 would give 4 and is raised to 10.
  return std::clamp(kTitleMax * room / widthAt16, kTitleMin, kTitleMax);
}

qreal AccountTitle::drawnPixelSize() const {
  QFont f = font();
  f.setPixelSize(int(kTitleMax));
  // Measures the text at 16 px and fits it to the current contents width, so the result follows
  // each resize.
  return fittedPixelSize(QFontMetricsF(f).horizontalAdvance(text()), contentsRect().width());
}

QSize AccountTitle::sizeHint() const {
  QFont f = font();
  f.setPixelSize(int(kTitleMax));
  const QFontMetrics m(f);
  // The preferred size is the full 16 px width, so the title only shrinks when the layout cannot
  // give it that.
  return {m.horizontalAdvance(text()) + 1, m.height()};
}

QSize AccountTitle::minimumSizeHint() const {
  QFont f = font();
  f.setPixelSize(int(kTitleMax));
  // Zero width lets the row squeeze the title as far as needed; the height stays that of the 16 px
  // font.
  return {0, QFontMetrics(f).height()};
}

void AccountTitle::paintEvent(QPaintEvent*) {
  QPainter p(this);
  QFont f = font();
  // Rounded down so the drawn text is never wider than the fitted size allows, and kept at least 1
  // px.
  f.setPixelSize(std::max(1, int(std::floor(drawnPixelSize()))));
  p.setFont(f);
  p.setPen(palette().color(foregroundRole()));
  p.setClipRect(contentsRect());
  // Still too wide at the smallest size: drop the middle, so the start and the domain stay readable
  // (the tooltip has it whole).
  const QString shown = QFontMetrics(f).elidedText(text(), Qt::ElideMiddle, contentsRect().width());
  p.drawText(contentsRect(), int(Qt::AlignLeft | Qt::AlignVCenter) | Qt::TextSingleLine, shown);
}

// ---- AccountSection

AccountSection::AccountSection(Registry& registry, ThemeController& theme, std::function<void(const QString&)> say,
                               QWidget* parent)
    : QWidget(parent), registry_(registry), theme_(theme), say_(std::move(say)) {
  // Built once here; every text, icon and visibility is set later by refresh, which does nothing
  // until setStrings has supplied strings.
  setObjectName(QStringLiteral("accountRow"));
  icon_ = new QLabel(this);
  icon_->setObjectName(QStringLiteral("accountIcon"));
  icon_->setFixedSize(28, 28);
  title_ = new AccountTitle(this);
  title_->setObjectName(QStringLiteral("accountTitle"));
  setTextStyle(title_, TextStyle::TitleMedium);
  subtitle_ = settings_rows::label(this, TextStyle::BodySmall, QStringLiteral("accountSubtitle"));
  login_ = new QPushButton(this);
  login_->setObjectName(QStringLiteral("accountLoginButton"));
  login_->setProperty("variant", QStringLiteral("tonal"));
  logout_ = new QPushButton(this);
  logout_->setObjectName(QStringLiteral("accountLogoutButton"));
  logout_->setProperty("variant", QStringLiteral("text"));
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  QHBoxLayout* line = settings_rows::row(layout, nullptr, title_, subtitle_, {login_, logout_});
  line->insertWidget(0, icon_, 0, Qt::AlignVCenter);

  syncRow_ = new QWidget(this);
  syncRow_->setObjectName(QStringLiteral("accountSyncRow"));
  syncStatus_ = settings_rows::label(syncRow_, TextStyle::BodySmall, QStringLiteral("accountSyncStatus"));
  syncStatus_->setTextInteractionFlags(Qt::NoTextInteraction);
  syncPending_ = settings_rows::label(syncRow_, TextStyle::BodySmall, QStringLiteral("accountSyncPending"));
  syncNow_ = new QPushButton(syncRow_);
  syncNow_->setObjectName(QStringLiteral("accountSyncNowButton"));
  syncNow_->setProperty("variant", QStringLiteral("text"));
  QHBoxLayout* syncLine = settings_rows::row(layout, syncRow_, syncStatus_, syncPending_, {syncNow_});
  // Lined up under the title, past the icon's column.
  syncLine->setContentsMargins(28 + line->spacing(), 0, 0, 0);
  // Hidden until refreshSync finds a signed-in user and a working sync service.
  syncRow_->setVisible(false);

  connect(login_, &QPushButton::clicked, this, [this] { detach(openAuthPage(), QStringLiteral("Log in failed: ")); });
  connect(logout_, &QPushButton::clicked, this,
          [this] { detach(registry_.authServiceProvider().signOut(), QStringLiteral("Log out failed: ")); });
  connect(syncNow_, &QPushButton::clicked, this, [this] {
    // Never disabled while a run goes: a disabled button would hand the focus to the next row.
    if (registry_.syncServiceProvider().activity().get().running) return;
    detach(syncFromButton(&registry_.syncServiceProvider()));
  });
  // Activity changes, auth changes and palette changes all redraw the whole section, since icon
  // colour, texts and visibility depend on all three.
  connect(&registry_.syncServiceProvider().activity(), &SyncActivityCell::changed, this, [this] { refresh(); });
  registry_.authStateProvider().listen(this, [this] { refresh(); });
  connect(&theme_, &ThemeController::paletteChanged, this, &AccountSection::refresh);
}

void AccountSection::setStrings(std::shared_ptr<const AppLocalizations> strings) {
  strings_ = std::move(strings);
  // Texts depend on the language, so a new set of strings redraws at once.
  refresh();
}

void AccountSection::refresh() {
  // Before setStrings there are no texts to show, so the row stays as built.
  if (!strings_) return;
  const AppLocalizations& s = *strings_;
  std::optional<AuthStateSnapshot> auth;
  try {
    // A read that throws leaves auth empty, which shows as not configured.
    auth = registry_.authStateProvider().get().read();
  } catch (...) {
  }
  const bool configured = auth && auth->configured;
  // A user only counts as signed in when the cloud is configured as well.
  const bool signedIn = configured && auth->user;
  SettingsGlyph glyph = SettingsGlyph::CloudOff;
  QString title = s.accountSyncTitle();
  QString subtitle = s.cloudNotConfigured();
  if (signedIn) {
    glyph = SettingsGlyph::Verified;
    // A user without an email is titled with the generic logged-in text.
    title = !auth->user->email.isEmpty() ? auth->user->email : s.loggedIn();
    subtitle = s.signedInSubtitle();
  } else if (configured) {
    glyph = SettingsGlyph::Account;
    subtitle = s.signedOutSubtitle();
  }
  // The icon is drawn at 24 px inside the 28 px label, at the screen's pixel ratio, in the theme's
  // current colour.
  icon_->setPixmap(settingsIcon(glyph, theme_.theme().onSurfaceVariant).pixmap(QSize(24, 24), devicePixelRatioF()));
  title_->setText(title);
  title_->setToolTip(title);
  title_->setToolTip(title);
  subtitle_->setText(subtitle);
  login_->setText(s.logInSignUp());
  login_->setAccessibleName(s.logInSignUp());
  logout_->setText(s.logOut());
  logout_->setAccessibleName(s.logOut());
  // Log in shows only when configured and signed out; Log out only when signed in; neither when
  // not configured.
  settings_rows::setVisibleIfChanged(login_, configured && !signedIn);
  settings_rows::setVisibleIfChanged(logout_, signedIn);
  setAccessibleName(title + QStringLiteral(" · ") + subtitle);
  // Forces a repaint, since the title paints itself and its fitted size depends on the new text.
  title_->update();
  refreshSync(signedIn);
}

void AccountSection::refreshSync(bool signedIn) {
  SyncService& sync = registry_.syncServiceProvider();
  // A no-op sync service has nothing to report, so the row stays hidden even when signed in.
  const bool shown = signedIn && !sync.isNoop();
  settings_rows::setVisibleIfChanged(syncRow_, shown);
  if (!shown) return;
  const AppLocalizations& s = *strings_;
  const SyncIndicatorText text = syncIndicatorText(sync.activity().get(), s, registry_.clock().now());
  syncStatus_->setText(text.status);
  syncStatus_->setAccessibleName(text.status);
  QPalette pal = syncStatus_->palette();
  const AppTheme& theme = theme_.theme();
  // The error colour is used only for a failed last run while nothing is running; during a new run
  // the status returns to the normal colour.
  pal.setColor(QPalette::WindowText, text.failed && !text.busy ? theme.error : theme.onSurfaceVariant);
  syncStatus_->setPalette(pal);
  syncPending_->setText(text.pending);
  syncPending_->setAccessibleName(text.pending);
  settings_rows::setVisibleIfChanged(syncPending_, !text.pending.isEmpty());
  syncNow_->setText(s.syncNow());
  syncNow_->setAccessibleName(s.syncNow());
  syncNow_->setToolTip(s.syncNowTooltip());
  // While busy the button's description tells screen readers a sync is in progress, since the
  // button stays clickable.
  syncNow_->setAccessibleDescription(text.busy ? s.syncing() : QString());
  // The row is read aloud as status, or status and pending joined by " · " when rows are waiting.
  syncRow_->setAccessibleName(text.pending.isEmpty() ? text.status
                                                     : text.status + QStringLiteral(" · ") + text.pending);
}

QCoro::Task<> AccountSection::openAuthPage() {
  // Taken before any await so the later check knows whether the section was destroyed meanwhile.
  auto alive = mounted(this);
  SupabaseService* cloud = registry_.config().cloud;
  const QString page = cloud ? cloud->config().authPageUrl : QString();
  // Each Log in begins a new sign-in and so a new state; with no cloud the page is empty and no
  // browser is tried.
  const QUrl address = signInPageAddress(page, registry_.authServiceProvider().beginSignIn());
  // Kept so a sheet opened later by itself still shows the address with this state.
  pageAddress_ = address;
  bool opened = false;
  try {
    // An empty page address skips opening entirely and counts as not opened.
    opened = !page.isEmpty() && QDesktopServices::openUrl(address);
  } catch (const std::exception& e) {
    log::debug(QStringLiteral("Opening the sign-in page failed: ") + QString::fromUtf8(e.what()));
  }
  if (!alive) co_return;
  // Whether or not a browser opened (a launcher may report success for a browser that never starts),
  // the sheet offers the address to copy and a field for the callback.
  co_await showManualLoginDialog(opened);
}

QCoro::Task<> AccountSection::showManualLoginDialog(bool browserOpened) {
  auto alive = mounted(this);
  SupabaseService* cloud = registry_.config().cloud;
  // The address with the state of the last Log in, so the page opened by hand carries it too.
  const QUrl page = !pageAddress_.isEmpty() ? pageAddress_ : QUrl(cloud ? cloud->config().authPageUrl : QString());
  const std::optional<QString> text = co_await askSignInCallback(
      window(), page, browserOpened, strings_, &registry_.authServiceProvider(), theme_.theme().error);
  // Cancel, or an auth change that closed the sheet, gives nullopt and ends here without a
  // message.
  if (!alive || !text) co_return;
  co_await handleManualLogin(*text);
}

QCoro::Task<> AccountSection::handleManualLogin(QString text) {
  auto alive = mounted(this);
  // Copied now so messages after the await use the strings in effect when the link was pasted.
  const std::shared_ptr<const AppLocalizations> strings = strings_;
  // Strict parsing, so a malformed paste gives an invalid URL instead of a repaired one.
  const QUrl link(text.trimmed(), QUrl::StrictMode);
  SupabaseService* cloud = registry_.config().cloud;
  AuthService& auth = registry_.authServiceProvider();
  // Without an initialized cloud and an auth client the link cannot be used, so only the offline
  // text is shown.
  if (!cloud || !cloud->initialized() || !auth.client()) {
    say_(strings->cloudNotConfigured());
    co_return;
  }
  std::exception_ptr failure;
  bool signedIn = false;
  try {
    // Plain text with no scheme is refused before any network call, and reaches the failure
    // message like any other error.
    if (!link.isValid() || link.scheme().isEmpty()) throw std::invalid_argument("Not a link.");
    signedIn = co_await auth.signInFromLink(link);
  } catch (const std::exception& e) {
    log::debug(QStringLiteral("Pasted sign-in link failed: ") + QString::fromUtf8(e.what()));
    // Kept to classify after the alive check, so nothing is said once the section is gone.
    failure = std::current_exception();
  }
  if (!alive) co_return;
  if (failure) {
    // Worded here in the interface language: the client's and the system's texts may be neither.
    say_(strings->loginFailed() + QStringLiteral(": ") +
         signInFailureText(classifySignInFailure(failure, link), *strings));
  } else if (signedIn) {
    // A link that neither fails nor signs in leaves no message.
    say_(strings->loginSucceeded());
  }
}

}  // namespace qm
