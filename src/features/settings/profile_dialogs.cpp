// The profile's two dialogs: the nickname and the country list (see settings_dialogs.h).

#include "core/theme/app_theme.h"
#include "core/widgets/dialogs.h"
#include "data/repositories/profile_repository.h"
#include "features/settings/form_dialog.h"
#include "features/settings/settings_dialogs.h"
#include "l10n/app_localizations.h"
#include "l10n/countries.h"

#include <QDialog>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPointer>
#include <QPushButton>
#include <QSortFilterProxyModel>
#include <QStandardItemModel>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

namespace qm {
namespace {

// Maximum nickname length, shared with the repository so the dialog and storage agree.
constexpr int kNicknameMax = ProfileRepository::nicknameMaxLength;

// Passes Up/Down/Page keys of the search field to the list, so the list is usable without leaving
// the field; Enter in the field picks the current entry.
class ListKeys final : public QObject {
 public:
  // Parented to the field, so the filter is deleted with it.
  ListKeys(QLineEdit* field, QListView* list) : QObject(field), list_(list) { field->installEventFilter(this); }

 protected:
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() != QEvent::KeyPress) return false;
    auto* key = static_cast<QKeyEvent*>(event);
    switch (key->key()) {
      case Qt::Key_Down:
      case Qt::Key_Up:
      case Qt::Key_PageDown:
      case Qt::Key_PageUp: {
        // A fresh copy is sent because the original event is consumed by returning true; the field
        // itself never sees these keys.
        QKeyEvent copy(key->type(), key->key(), key->modifiers());
        QCoreApplication::sendEvent(list_, &copy);
        return true;
      }
      default:
        return false;
    }
  }

 private:
  QListView* list_;
};

}  // namespace

QCoro::Task<std::optional<QString>> askNickname(QWidget* parent, QString current,
                                                std::shared_ptr<const AppLocalizations> strings) {
  const AppLocalizations& s = *strings;
  QPointer<FormDialog> dialog = new FormDialog(parent, QStringLiteral("nicknameDialog"), s.nicknameDialogTitle());
  // A stored nickname longer than the limit is cut before it is shown.
  auto* field = new QLineEdit(ProfileRepository::cutToUnits(current, kNicknameMax), dialog);
  field->setObjectName(QStringLiteral("nicknameField"));
  field->setAccessibleName(s.profileNickname());
  field->setPlaceholderText(s.nicknameHint());
  auto* hint = new QLabel(s.nicknameHint(), dialog);
  setTextStyle(hint, TextStyle::BodySmall);
  // Counts QString units, so the count matches the cut done by cutToUnits.
  auto counterText = [](const QString& t) { return QStringLiteral("%1/%2").arg(t.size()).arg(kNicknameMax); };
  auto* counter = new QLabel(counterText(field->text()), dialog);
  counter->setObjectName(QStringLiteral("nicknameCounter"));
  counter->setAlignment(Qt::AlignRight);
  setTextStyle(counter, TextStyle::LabelSmall);
  QObject::connect(field, &QLineEdit::textChanged, counter, [field, counter, counterText](const QString& now) {
    // Typing or pasting past the limit is cut back at once; setText fires this handler again, but
    // the text then fits and nothing changes.
    const QString capped = ProfileRepository::cutToUnits(now, kNicknameMax);
    if (capped != now) {
      // The cursor keeps its place unless that place is past the cut text.
      const int cursor = std::min<int>(field->cursorPosition(), int(capped.size()));
      field->setText(capped);
      field->setCursorPosition(cursor);
    }
    counter->setText(counterText(field->text()));
  });
  dialog->body()->addWidget(field);
  auto* under = new QHBoxLayout;
  under->addWidget(hint, 1);
  under->addWidget(counter);
  dialog->body()->addLayout(under);
  auto [cancel, ok] = dialog->addButtons(QStringLiteral("nickname"), s.cancel(), s.save());
  auto answer = std::make_shared<QString>();
  QObject::connect(ok, &QPushButton::clicked, dialog.data(), [dialog = dialog.data(), field, answer] {
    *answer = field->text();
    dialog->accept();
  });
  // All text is selected so typing replaces the old nickname.
  field->selectAll();
  field->setFocus();
  const int result = co_await openDialog(dialog);
  // Cancel or closing gives nullopt; OK with an empty field returns an empty string.
  if (result != QDialog::Accepted) co_return std::nullopt;
  co_return *answer;
}

QCoro::Task<std::optional<QString>> askCountry(QWidget* parent, std::optional<QString> current,
                                               std::shared_ptr<const AppLocalizations> strings) {
  const AppLocalizations& s = *strings;
  QPointer<FormDialog> dialog = new FormDialog(parent, QStringLiteral("countryDialog"), s.profileCountry());
  auto* field = new QLineEdit(dialog);
  field->setObjectName(QStringLiteral("countrySearch"));
  field->setAccessibleName(s.countrySearchHint());
  field->setPlaceholderText(s.countrySearchHint());
  field->setClearButtonEnabled(true);
  auto* model = new QStandardItemModel(dialog);
  QModelIndex currentRow;
  // Countries in the interface language's list; the flag and name form the shown text.
  for (const CountryEntry& c : countriesFor(s.localeName())) {
    auto* item = new QStandardItem(countryFlagEmoji(c.code) + QStringLiteral("  ") + c.name);
    item->setData(c.code, Qt::UserRole);
    // Searched text: the name and the code.
    item->setData(c.name + QLatin1Char(' ') + c.code, Qt::UserRole + 1);
    item->setData(c.name, Qt::AccessibleTextRole);
    item->setEditable(false);
    model->appendRow(item);
    // The stored code is compared in upper case, so a lower-case saved code still finds its row.
    if (current && c.code == current->toUpper()) currentRow = item->index();
  }
  auto* proxy = new QSortFilterProxyModel(dialog);
  proxy->setSourceModel(model);
  // Filtering uses role UserRole + 1, so a search matches the name or the code but not the flag.
  proxy->setFilterRole(Qt::UserRole + 1);
  proxy->setFilterCaseSensitivity(Qt::CaseInsensitive);
  auto* list = new QListView(dialog);
  list->setObjectName(QStringLiteral("countryList"));
  list->setAccessibleName(s.profileCountry());
  list->setModel(proxy);
  list->setUniformItemSizes(true);
  list->setEditTriggers(QAbstractItemView::NoEditTriggers);
  list->setMinimumHeight(320);
  auto* none = new QLabel(s.countryNoMatch(), dialog);
  none->setObjectName(QStringLiteral("countryNoMatch"));
  none->setAlignment(Qt::AlignCenter);
  setTextStyle(none, TextStyle::BodyMedium);
  // The notice takes the list's place rather than a line below it, so the buttons never move out of
  // the dialog when nothing matches.
  none->setMinimumHeight(list->minimumHeight());
  none->hide();
  dialog->body()->addWidget(field);
  dialog->body()->addWidget(list, 1);
  dialog->body()->addWidget(none, 1);
  new ListKeys(field, list);
  // No OK text, so only Cancel is added; a country is chosen by Enter, click or activation in the
  // list.
  dialog->addButtons(QStringLiteral("country"), s.cancel(), {});
  auto answer = std::make_shared<QString>();
  auto pick = [dialog = dialog.data(), answer](const QModelIndex& index) {
    // Nothing picked when no row is current, such as after a search with no match.
    if (!index.isValid()) return;
    *answer = index.data(Qt::UserRole).toString();
    dialog->accept();
  };
  QObject::connect(field, &QLineEdit::textChanged, list, [proxy, list, none](const QString& text) {
    // Surrounding spaces are ignored; "fr " filters the same as "fr".
    proxy->setFilterFixedString(text.trimmed());
    const bool empty = proxy->rowCount() == 0;
    list->setVisible(!empty);
    none->setVisible(empty);
    // The first match becomes current after each search, so Enter picks it without using the
    // arrows.
    if (proxy->rowCount() > 0) list->setCurrentIndex(proxy->index(0, 0));
  });
  // Enter in the field picks whatever row is current in the list.
  QObject::connect(field, &QLineEdit::returnPressed, list, [list, pick] { pick(list->currentIndex()); });
  QObject::connect(list, &QListView::activated, list, pick);
  QObject::connect(list, &QListView::clicked, list, pick);
  if (currentRow.isValid()) {
    // The saved row is found in the unfiltered source and mapped into the proxy before selecting
    // it.
    const QModelIndex at = proxy->mapFromSource(currentRow);
    list->setCurrentIndex(at);
    // Centred once the dialog is laid out; before that the list has no height to centre in.
    QTimer::singleShot(0, list, [list, at] { list->scrollTo(at, QAbstractItemView::PositionAtCenter); });
  } else {
    list->setCurrentIndex(proxy->index(0, 0));
  }
  field->setFocus();
  const int result = co_await openDialog(dialog);
  // An empty answer is treated as no choice.
  if (result != QDialog::Accepted || answer->isEmpty()) co_return std::nullopt;
  co_return *answer;
}

}  // namespace qm
