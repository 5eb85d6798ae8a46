/*
 * Shows a 360 × 700 host widget in SetUp; open() builds the SettingsScreen inside it over
 * ShellFixture's registry and theme and collects every notice the page emits. find, choose and
 * openGroup all use the page pointer, so they need open() first. stored() reads settings back from
 * the repository, while current() reads the provider's in-memory state.
 */
#pragma once

// The settings page over a 360 × 700 host window, with recording fakes for launch at login and sound,
// and the notices it shows.

#include "base/async.h"
#include "data/repositories/settings_repository.h"
#include "features/settings/settings_screen.h"
#include "features/settings/settings_widgets.h"
#include "shell_fixture.h"

#include <QComboBox>
#include <QPointer>

#include <memory>

namespace qm::test {

class SettingsPageFixture : public ShellFixture {
 protected:
  void SetUp() override {
    host = std::make_unique<QWidget>();
    host->resize(360, 700);
    host->show();
  }
  void TearDown() override {
    // Destroying the host also deletes the page, its child. The drain runs the queued events
    // before ShellFixture's destructor releases the registry.
    host.reset();
    drainEvents();
  }

  SettingsScreen& open() {
    page = new SettingsScreen(*registry, *theme, SettingsServices{&autostart, &fakeAudio, nullptr}, host.get());
    QObject::connect(page, &SettingsScreen::notice, page, [this](const QString& text) { notices << text; });
    page->showOverParent();
    drainEvents();
    return *page;
  }
  template <typename W>
  W* find(const char* name) {
    W* w = page->findChild<W*>(QLatin1String(name));
    EXPECT_TRUE(w) << "no " << name;
    return w;
  }
  void choose(const char* comboName, const QString& value) {
    auto* box = find<QComboBox>(comboName);
    const int i = box->findData(value);
    ASSERT_GE(i, 0) << comboName << " offers no " << value.toStdString();
    box->setCurrentIndex(i);
    // Qt emits activated only for user choices, not for setCurrentIndex, so it is emitted by hand
    // to reach the page's handler.
    Q_EMIT box->activated(i);
    drainEvents();
  }
  AppSettings stored() { return await(registry->settingsRepoProvider().load()); }
  AppSettings current() { return *registry->settingsProvider().state().dataOrPrevious(); }
  void openGroup(const char* name) {
    CollapsibleGroup* g = page->group(QLatin1String(name));
    ASSERT_TRUE(g);
    g->setOpen(true, false);
  }

  std::unique_ptr<QWidget> host;
  QPointer<SettingsScreen> page;
  FakeAutostart autostart;
  FakeAudio fakeAudio;
  QStringList notices;
};

}  // namespace qm::test
