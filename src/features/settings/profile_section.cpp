/*
 * Builds the profile block of the settings page (nickname, country and leaderboard-anonymity rows
 * plus a signed-out note) and keeps it in step with the auth state, the current profile and the
 * theme palette. refresh() is the only drawing path. It is re-run by the two provider listeners,
 * by paletteChanged and by setStrings, and it draws nothing until strings are set. Row clicks and
 * the switch start coroutines that are detached with a log prefix; each writes through the profile
 * repository and then has the sync service push. Every coroutine holds a mounted(this) guard and
 * checks it after each await before touching members. bootstrapped_ and bootstrapping_ are shared
 * between refresh and maybeBootstrap, so a user's bootstrap never runs twice at once and stops
 * being retried once it returns a profile.
 */
#include "features/settings/profile_section.h"

#include "base/async.h"
#include "base/log.h"
#include "core/registry.h"
#include "core/theme/app_theme.h"
#include "core/widgets/mounted.h"
#include "data/repositories/profile_repository.h"
#include "data/sync/profile_sync.h"
#include "data/sync/sync_service.h"
#include "features/settings/settings_dialogs.h"
#include "features/settings/settings_rows.h"
#include "features/settings/settings_widgets.h"
#include "l10n/app_localizations.h"
#include "l10n/countries.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QTimer>
#include <QVBoxLayout>

namespace qm {

namespace {

// Creates an empty fixed 24×24 slot for a glyph; the pixmap is set by refresh, painted at 22×22 so
// it fits inside the slot.
QLabel* iconLabel(QWidget* parent, const QString& name) {
  auto* l = new QLabel(parent);
  l->setObjectName(name);
  l->setFixedSize(24, 24);
  return l;
}

}  // namespace

// Every widget is created before any connection is made, so each pointer that refresh dereferences
// is set by the time a listener or signal can call it.
ProfileSection::ProfileSection(Registry& registry, ThemeController& theme, std::function<void(const QString&)> say,
                               QWidget* parent)
    : QWidget(parent), registry_(registry), theme_(theme), say_(std::move(say)) {
  setObjectName(QStringLiteral("profileSection"));
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);

  nicknameRow_ = new ActionRow(QStringLiteral("profileNicknameRow"), this);
  nicknameIcon_ = iconLabel(nicknameRow_, QStringLiteral("profileNicknameIcon"));
  nicknameTitle_ = settings_rows::label(nicknameRow_, TextStyle::BodyLarge, QStringLiteral("profileNicknameTitle"));
  nicknameValue_ = settings_rows::label(nicknameRow_, TextStyle::BodySmall, QStringLiteral("profileNicknameValue"));
  nicknameEdit_ = iconLabel(nicknameRow_, QStringLiteral("profileNicknameEditIcon"));
  // The returned box layout gets the leading icon inserted at index 0, putting it before the title
  // and value.
  settings_rows::row(layout, nicknameRow_, nicknameTitle_, nicknameValue_, {nicknameEdit_})
      ->insertWidget(0, nicknameIcon_, 0, Qt::AlignVCenter);

  countryRow_ = new ActionRow(QStringLiteral("profileCountryRow"), this);
  countryIcon_ = iconLabel(countryRow_, QStringLiteral("profileCountryIcon"));
  countryTitle_ = settings_rows::label(countryRow_, TextStyle::BodyLarge, QStringLiteral("profileCountryTitle"));
  countryValue_ = settings_rows::label(countryRow_, TextStyle::BodySmall, QStringLiteral("profileCountryValue"));
  countryDrop_ = iconLabel(countryRow_, QStringLiteral("profileCountryDropIcon"));
  settings_rows::row(layout, countryRow_, countryTitle_, countryValue_, {countryDrop_})
      ->insertWidget(0, countryIcon_, 0, Qt::AlignVCenter);

  // A plain QWidget rather than an ActionRow: it has no activated signal, and the switch inside it
  // carries the interaction.
  anonymousRow_ = new QWidget(this);
  anonymousRow_->setObjectName(QStringLiteral("profileAnonymousRow"));
  anonymousIcon_ = iconLabel(anonymousRow_, QStringLiteral("profileAnonymousIcon"));
  anonymousTitle_ = settings_rows::label(anonymousRow_, TextStyle::BodyLarge, QStringLiteral("profileAnonymousTitle"));
  anonymousExplain_ =
      settings_rows::label(anonymousRow_, TextStyle::BodySmall, QStringLiteral("profileAnonymousExplain"));
  anonymous_ = settings_rows::switchBox(anonymousRow_, QStringLiteral("profileAnonymousSwitch"));
  settings_rows::row(layout, anonymousRow_, anonymousTitle_, anonymousExplain_, {anonymous_})
      ->insertWidget(0, anonymousIcon_, 0, Qt::AlignVCenter);

  note_ = settings_rows::label(this, TextStyle::BodySmall, QStringLiteral("profileSignedOutNote"));
  note_->setContentsMargins(12, 4, 12, 6);
  layout->addWidget(note_);

  // Each handler detaches its coroutine with a prefix used when the failure is logged, so the slot
  // itself returns at once.
  connect(nicknameRow_, &ActionRow::activated, this,
          [this] { detach(editNickname(), QStringLiteral("Nickname edit failed: ")); });
  connect(countryRow_, &ActionRow::activated, this,
          [this] { detach(chooseCountry(), QStringLiteral("Country choice failed: ")); });
  connect(anonymous_, &QCheckBox::toggled, this,
          [this](bool on) { detach(setAnonymous(on), QStringLiteral("Anonymous switch failed: ")); });
  // Any change of auth state or profile redraws the whole section; that redraw is also what starts
  // the bootstrap after a sign-in.
  registry_.authStateProvider().listen(this, [this] { refresh(); });
  registry_.currentProfileProvider().listen(this, [this] { refresh(); });
  connect(&theme_, &ThemeController::paletteChanged, this, &ProfileSection::refresh);
}

// Until the first call refresh returns early, so the rows stay blank; each later call redraws in
// the new language.
void ProfileSection::setStrings(std::shared_ptr<const AppLocalizations> strings) {
  strings_ = std::move(strings);
  refresh();
}

// Yields an id only for a read, configured auth state; an exception from the provider is swallowed
// and treated as signed out, so callers never see it.
std::optional<QString> ProfileSection::userId() const {
  try {
    if (auto auth = registry_.authStateProvider().get().read(); auth && auth->configured) return auth->userId();
  } catch (...) {
  }
  return std::nullopt;
}

std::optional<Profile> ProfileSection::currentProfile() const {
  try {
    // value_or(nullopt) folds an unread stream value into the same empty result as an absent
    // profile; a throwing read also gives nothing.
    return registry_.currentProfileProvider().get().read().value_or(std::nullopt);
  } catch (...) {
    return std::nullopt;
  }
}

void ProfileSection::refresh() {
  if (!strings_) return;
  const AppLocalizations& s = *strings_;
  const std::optional<QString> user = userId();
  // The profile is consulted only while someone is signed in, so a profile still in the stream
  // after sign-out is not drawn.
  const std::optional<Profile> profile = user ? currentProfile() : std::nullopt;
  const bool signedIn = user.has_value();
  const QColor iconColor = theme_.theme().onSurfaceVariant;
  const qreal dpr = devicePixelRatioF();
  // Icons are repainted on every refresh with the current onSurfaceVariant colour, which is how
  // paletteChanged recolours them; the device pixel ratio keeps the 22×22 pixmaps sharp.
  auto paint = [&](QLabel* l, SettingsGlyph g) { l->setPixmap(settingsIcon(g, iconColor).pixmap(QSize(22, 22), dpr)); };
  paint(nicknameIcon_, SettingsGlyph::Badge);
  paint(nicknameEdit_, SettingsGlyph::Edit);
  paint(countryIcon_, SettingsGlyph::Globe);
  paint(countryDrop_, SettingsGlyph::DropDown);
  paint(anonymousIcon_, SettingsGlyph::EyeOff);

  // An empty or missing nickname shows the anonymous label: nickname "" gives profileAnonymous(),
  // nickname "Quill" gives "Quill".
  const QString nickname = profile && !profile->nickname.isEmpty() ? profile->nickname : s.profileAnonymous();
  nicknameTitle_->setText(s.profileNickname());
  nicknameValue_->setText(nickname);
  nicknameRow_->setAccessibleName(s.profileNickname() + QStringLiteral(": ") + nickname);
  nicknameRow_->setToolTip(s.nicknameDialogTitle());

  QString country = s.notSet();
  // Only a present, non-empty code is shown; with no flag the localized name stands alone,
  // otherwise the result is flag, two spaces, name.
  if (profile && profile->country && !profile->country->isEmpty()) {
    const QString flag = countryFlagEmoji(profile->country);
    const QString name = countryDisplayName(*profile->country, s.localeName());
    country = flag.isEmpty() ? name : flag + QStringLiteral("  ") + name;
  }
  countryTitle_->setText(s.profileCountry());
  countryValue_->setText(country);
  countryRow_->setAccessibleName(s.profileCountry() + QStringLiteral(": ") + country);
  countryRow_->setToolTip(s.profileCountry());

  anonymousTitle_->setText(s.profileAnonymousSwitch());
  anonymousExplain_->setText(s.profileAnonymousExplain());
  anonymous_->setAccessibleName(s.profileAnonymousSwitch());
  anonymous_->setAccessibleDescription(s.profileAnonymousExplain());
  // The switch shows off whenever nobody is signed in or the profile has not loaded, whatever the
  // stored flag is.
  settings_rows::setChecked(anonymous_, signedIn && profile && profile->anonymousInLeaderboard);

  // The casts give the braced list a single element type, since the rows are an ActionRow* and a
  // QWidget*.
  for (QWidget* w : {static_cast<QWidget*>(nicknameRow_), static_cast<QWidget*>(countryRow_), anonymousRow_}) {
    w->setEnabled(signedIn);
  }
  note_->setText(s.profileSignedOutNote());
  settings_rows::setVisibleIfChanged(note_, !signedIn);

  // Starts a bootstrap when the signed-in user is not the last one bootstrapped and none is
  // running. After signing in as user A, the first refresh starts it. Refreshes during it skip
  // because bootstrapping_ is true. Once it returns a profile, bootstrapped_ equals A and later
  // refreshes do nothing.
  if (signedIn && bootstrapped_ != user && !bootstrapping_) {
    detach(maybeBootstrap(), QStringLiteral("Profile bootstrap failed: "));
  }
}

QCoro::Task<> ProfileSection::maybeBootstrap() {
  auto alive = mounted(this);
  const std::optional<QString> user = userId();
  if (!user) co_return;
  // Set before the first await so refreshes caused by the bootstrap's own writes see a bootstrap
  // in progress.
  bootstrapping_ = true;
  QString email;
  // The email stays empty when the auth state has no user object.
  if (auto auth = registry_.authStateProvider().get().read(); auth && auth->user) email = auth->user->email;
  const std::optional<QString> guess = guessCountryFromLocale();
  const ProfileBootstrap result = co_await bootstrapProfile(registry_.syncServiceProvider(),
                                                            registry_.profileRepoProvider(), *user, email, guess);
  // If the section was destroyed during the await, it returns without touching any member.
  if (!alive) co_return;
  bootstrapping_ = false;
  // Only a bootstrap that reached the server counts; otherwise the next draw tries again.
  if (result.profile) bootstrapped_ = user;
  // When the bootstrap filled in the country (from the locale guess), a push is scheduled so the
  // server gets it.
  if (result.countrySet) kickPush();
}

void ProfileSection::kickPush() {
  // A zero-delay single shot runs the push on a later event-loop turn, with this as the context
  // object, so the callback is dropped if the section is destroyed first.
  QTimer::singleShot(0, this, [this] { detach(pushInBackground(), QStringLiteral("Background pushProfile failed: ")); });
}

QCoro::Task<> ProfileSection::pushInBackground() {
  auto alive = mounted(this);
  // Copied before the await so the message uses the strings in force when the push began and stays
  // valid across the suspension.
  const std::shared_ptr<const AppLocalizations> strings = strings_;
  const ProfilePushOutcome outcome = co_await registry_.syncServiceProvider().pushProfile();
  // A refused nickname holds nothing else back, but the user should know it is still refused.
  if (alive && strings && outcome == ProfilePushOutcome::takenConflict) say_(strings->nicknameTaken());
}

QCoro::Task<> ProfileSection::editNickname() {
  auto alive = mounted(this);
  const std::optional<QString> user = userId();
  // Nothing opens while signed out or before strings are set.
  if (!user || !strings_) co_return;
  const std::optional<Profile> profile = currentProfile();
  const QString current = profile ? profile->nickname : QString();
  // The dialog is parented to the top-level window; nullopt means it was cancelled.
  const std::optional<QString> text = co_await askNickname(window(), current, strings_);
  if (!alive || !text) co_return;
  co_await saveNickname(*text);
}

// Unlike editNickname, a signed-out call is not silent: the user is told to log in.
QCoro::Task<> ProfileSection::saveNickname(QString text) {
  auto alive = mounted(this);
  const std::shared_ptr<const AppLocalizations> strings = strings_;
  const std::optional<QString> user = userId();
  if (!strings) co_return;
  if (!user) {
    say_(strings->pleaseLogInFirst());
    co_return;
  }
  const NicknameUpdateResult result = co_await registry_.profileRepoProvider().updateNickname(*user, text);
  if (!alive) co_return;
  // On any update error the user is told through say_ and no push is attempted.
  if (const auto* error = std::get_if<NicknameUpdateError>(&result)) {
    switch (error->kind) {
      case NicknameUpdateErrorKind::empty:
        say_(strings->profileAnonymous());
        break;
      case NicknameUpdateErrorKind::tooLong:
        say_(strings->nicknameTooLong());
        break;
      case NicknameUpdateErrorKind::notSignedIn:
        say_(strings->pleaseLogInFirst());
        break;
    }
    co_return;
  }
  // Only a locally accepted nickname reaches the server; a taken one is reported only after the
  // push comes back with a conflict.
  const ProfilePushOutcome outcome = co_await registry_.syncServiceProvider().pushProfile();
  if (alive && outcome == ProfilePushOutcome::takenConflict) say_(strings->nicknameTaken());
}

QCoro::Task<> ProfileSection::chooseCountry() {
  auto alive = mounted(this);
  const std::optional<QString> user = userId();
  if (!user || !strings_) co_return;
  const std::optional<Profile> profile = currentProfile();
  const std::optional<QString> current = profile ? profile->country : std::nullopt;
  // The stored code, if any, is handed to the list as the current choice.
  const std::optional<QString> code = co_await askCountry(window(), current, strings_);
  if (!alive || !code) co_return;
  co_await registry_.profileRepoProvider().updateCountry(*user, code);
  if (!alive) co_return;
  // The push is deferred rather than awaited, so this coroutine ends without waiting for the
  // network.
  kickPush();
}

QCoro::Task<> ProfileSection::setAnonymous(bool on) {
  auto alive = mounted(this);
  const std::optional<QString> user = userId();
  // A toggle while signed out writes nothing.
  if (!user) co_return;
  co_await registry_.profileRepoProvider().updateAnonymousInLeaderboard(*user, on);
  if (!alive) co_return;
  kickPush();
}

}  // namespace qm
