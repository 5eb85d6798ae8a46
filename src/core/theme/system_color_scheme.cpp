/*
 * Reports whether the desktop prefers light or dark. The constructor records a guess from the
 * platform palette's window lightness and subscribes to the portal's SettingChanged signal. The
 * first preferred() call reads the portal once with a short blocking call. A portal preference
 * wins, otherwise the palette guess does. Later signals update the cached answer and emit changed
 * only when it differs.
 */
#include "core/theme/system_color_scheme.h"

#include "base/log.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QGuiApplication>
#include <QPalette>

namespace qm {
namespace {

const QString kPortalService = QStringLiteral("org.freedesktop.portal.Desktop");
const QString kPortalPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString kSettingsInterface = QStringLiteral("org.freedesktop.portal.Settings");
const QString kAppearance = QStringLiteral("org.freedesktop.appearance");
const QString kColorScheme = QStringLiteral("color-scheme");
// Asked once, before the first window shows; a desktop without a portal must not stall start-up.
constexpr int kPortalTimeoutMs = 250;

// The portal wraps the value in one or two variants depending on its version.
QVariant unwrap(QVariant v) {
  while (v.metaType() == QMetaType::fromType<QDBusVariant>()) v = qvariant_cast<QDBusVariant>(v).variant();
  return v;
}

class DesktopColorScheme final : public SystemColorScheme {
  Q_OBJECT

 public:
  DesktopColorScheme() {
    const QColor window = QGuiApplication::palette().color(QPalette::Window);
    // Lightness runs 0–255, so a window lightness of 40 counts as Dark and 200 as Light.
    paletteSays_ = window.lightness() < 128 ? Brightness::Dark : Brightness::Light;
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (bus.isConnected()) {
      bus.connect(kPortalService, kPortalPath, kSettingsInterface, QStringLiteral("SettingChanged"), this,
                  SLOT(onSettingChanged(QString, QString, QDBusVariant)));
    }
  }

  std::optional<Brightness> preferred() override {
    if (!asked_) {
      asked_ = true;
      readPortal();
    }
    // A portal that answered "no preference" (nullopt) still falls back to the palette guess.
    if (portalAnswered_) return portalSays_ ? portalSays_ : paletteSays_;
    return paletteSays_;
  }

 private Q_SLOTS:
  void onSettingChanged(const QString& group, const QString& key, const QDBusVariant& value) {
    if (group != kAppearance || key != kColorScheme) return;
    portalAnswered_ = true;
    // Marks the portal as asked, so a later first preferred() call does not issue a Read that
    // would overwrite the signalled value.
    asked_ = true;
    const auto next = brightnessFromPortalValue(unwrap(value.variant()).toUInt());
    if (next == portalSays_) return;
    portalSays_ = next;
    Q_EMIT changed();
  }

 private:
  void readPortal() {
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) return;
    QDBusMessage call =
        QDBusMessage::createMethodCall(kPortalService, kPortalPath, kSettingsInterface, QStringLiteral("Read"));
    call << kAppearance << kColorScheme;
    // Blocks for at most kPortalTimeoutMs.
    const QDBusMessage reply = bus.call(call, QDBus::Block, kPortalTimeoutMs);
    // An error or an empty reply leaves portalAnswered_ false, so the palette guess decides.
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) {
      log::debug(QStringLiteral("Colour scheme from the desktop portal skipped: ") + reply.errorMessage());
      return;
    }
    portalAnswered_ = true;
    portalSays_ = brightnessFromPortalValue(unwrap(reply.arguments().constFirst()).toUInt());
  }

  std::optional<Brightness> paletteSays_;
  std::optional<Brightness> portalSays_;
  bool asked_ = false;
  bool portalAnswered_ = false;
};

}  // namespace

std::optional<Brightness> brightnessFromPortalValue(uint value) {
  if (value == 1) return Brightness::Dark;
  if (value == 2) return Brightness::Light;
  return std::nullopt;
}

std::unique_ptr<SystemColorScheme> createDesktopColorScheme() {
  return std::make_unique<DesktopColorScheme>();
}

}  // namespace qm

#include "system_color_scheme.moc"
