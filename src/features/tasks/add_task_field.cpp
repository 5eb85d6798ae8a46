#include "features/tasks/add_task_field.h"

#include "core/registry.h"
#include "core/store_error_text.h"
#include "core/widgets/mounted.h"
#include "data/repositories/task_repository.h"
#include "features/tasks/tag_autocomplete_field.h"

#include <QVBoxLayout>

namespace qm {

AddTaskField::AddTaskField(Registry& registry, QWidget* parent) : QWidget(parent), registry_(registry) {
  setObjectName(QStringLiteral("addTaskFieldBox"));
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  field_ = new TagAutocompleteField([this] { return knownTags(); }, this);
  field_->setClearButtonEnabled(false);
  layout->addWidget(field_);
  setFocusProxy(field_);
  registry_.taskListProvider().listen(this, [this] { knownTagsDirty_ = true; });
}

QStringList AddTaskField::knownTags() {
  // A list not loaded yet (or failed) has no tags to offer; it is asked again at the next keystroke.
  if (!registry_.taskListProvider().get().hasData()) return {};
  if (knownTagsDirty_) {
    knownTags_ = registry_.knownTagsProvider();
    knownTagsDirty_ = false;
  }
  return knownTags_;
}

void AddTaskField::setBusy(bool busy) {
  if (busy_ == busy) return;
  busy_ = busy;
  Q_EMIT busyChanged(busy);
}

QCoro::Task<std::optional<Task>> AddTaskField::submit() {
  const QString submitted = field_->text();
  const QString title = submitted.trimmed();
  if (title.isEmpty() || busy_) co_return std::nullopt;
  auto alive = mounted(this);
  setBusy(true);
  std::optional<Task> created;
  try {
    auto create = registry_.taskRepoProvider().create(title);
    created = co_await std::move(create);
  } catch (const std::exception& e) {
    if (alive) {
      setBusy(false);
      // What the user reads is in their language; SQLite's own words go to the log with the throw.
      Q_EMIT failed(storeErrorText(e, *registry_.stringsProvider()));
    }
    throw;  // the typed line stays in the field
  }
  if (!alive) co_return created;
  setBusy(false);
  if (field_->text() == submitted) field_->clear();
  co_return created;
}

}  // namespace qm
