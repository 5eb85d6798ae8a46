/*
 * Implements the settings dialogs as coroutines. Each one builds a FormDialog, fills its body,
 * co_awaits openDialog, and maps any result but Accepted to nullopt. The value is written by a
 * button handler into a shared_ptr held by both the lambda and the coroutine, so it is still there
 * when the coroutine reads it after the await. Validation differs: the custom-days OK refuses bad
 * input and leaves the dialog open, while the message OK always closes after settings_logic trims
 * and caps the texts.
 */
#include "features/settings/settings_dialogs.h"

#include "core/theme/app_theme.h"
#include "core/widgets/dialogs.h"
#include "core/widgets/mounted.h"
#include "features/settings/form_dialog.h"
#include "l10n/app_localizations.h"

#include <QDialog>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

namespace qm {
namespace {

// A line edit capped at `max` characters as people count them, with a "n/max" counter below it.
QLineEdit* cappedField(FormDialog* dialog, const QString& name, const QString& label, const QString& hint,
                       const QString& text, int max) {
  // Adds caption, field and counter to the body in that order; the prefill is already cut to max,
  // so a longer stored text starts within the cap.
  auto* caption = new QLabel(label, dialog);
  setTextStyle(caption, TextStyle::LabelLarge);
  auto* field = new QLineEdit(settings_logic::limitCharacters(text, max), dialog);
  field->setObjectName(name);
  field->setAccessibleName(label);
  field->setPlaceholderText(hint);
  auto* counter = new QLabel(settings_logic::characterCounter(field->text(), max), dialog);
  // The counter's name is the field's with "Field" replaced, e.g. "messageTitleField" becomes
  // "messageTitleCounter".
  counter->setObjectName(QString(name).replace(QStringLiteral("Field"), QStringLiteral("Counter")));
  counter->setAlignment(Qt::AlignRight);
  setTextStyle(counter, TextStyle::LabelSmall);
  QObject::connect(field, &QLineEdit::textChanged, counter, [field, counter, max](const QString& now) {
    const QString capped = settings_logic::limitCharacters(now, max);
    // Text is rewritten only when over the cap; setText fires textChanged again, but that second
    // pass finds capped == now and just updates the counter.
    if (capped != now) {
      // The cursor is clamped to the cut length: with a cap of 40 and a paste reaching 45
      // characters with the cursor at the end, the cursor lands at the end of the 40 kept
      // characters.
      const int cursor = std::min<int>(field->cursorPosition(), int(capped.size()));
      field->setText(capped);
      field->setCursorPosition(cursor);
    }
    counter->setText(settings_logic::characterCounter(field->text(), max));
  });
  dialog->body()->addWidget(caption);
  dialog->body()->addWidget(field);
  dialog->body()->addWidget(counter);
  return field;
}

}  // namespace

QCoro::Task<std::optional<int>> askCustomDays(QWidget* parent, int prefill,
                                              std::shared_ptr<const AppLocalizations> strings) {
  // strings is dereferenced at once and must not be null.
  const AppLocalizations& s = *strings;
  QPointer<FormDialog> dialog = new FormDialog(parent, QStringLiteral("customDaysDialog"), s.customDaysTitle());
  auto* field = new QLineEdit(QString::number(prefill), dialog);
  field->setObjectName(QStringLiteral("customDaysField"));
  field->setAccessibleName(s.customDaysHint());
  field->setPlaceholderText(s.customDaysHint());
  field->setInputMethodHints(Qt::ImhDigitsOnly);
  dialog->body()->addWidget(field);
  auto [cancel, ok] = dialog->addButtons(QStringLiteral("customDays"), s.cancel(), s.confirmCap());
  auto answer = std::make_shared<std::optional<int>>();
  // The dialog is the connection's context, so the handler goes away with it; the raw pointer is
  // only used while the dialog exists.
  QObject::connect(ok, &QPushButton::clicked, dialog.data(), [dialog = dialog.data(), field, answer] {
    *answer = settings_logic::parseCustomDays(field->text());
    if (!*answer) {
      // The "error" property plus repolish lets the style sheet outline the field. "61", "1.5" or
      // "" leave the dialog open with the text as typed.
      field->setProperty("error", true);
      repolish(field);
      return;  // refused: the dialog stays as it is
    }
    dialog->accept();
  });
  // The first edit after a refusal clears the outline; programmatic changes do not fire
  // textEdited.
  QObject::connect(field, &QLineEdit::textEdited, field, [field] {
    if (field->property("error").toBool()) {
      field->setProperty("error", false);
      repolish(field);
    }
  });
  // The prefill is selected so typing replaces it.
  field->selectAll();
  field->setFocus();
  const int result = co_await openDialog(dialog);
  if (result != QDialog::Accepted) co_return std::nullopt;
  // The OK handler accepts only after a successful parse, so answer holds a value here.
  co_return *answer;
}

QCoro::Task<std::optional<settings_logic::MessageTexts>> askCompletionMessage(
    QWidget* parent, QString title, std::optional<QString> storedTitle, std::optional<QString> storedBody,
    std::shared_ptr<const AppLocalizations> strings) {
  const AppLocalizations& s = *strings;
  QPointer<FormDialog> dialog = new FormDialog(parent, QStringLiteral("messageDialog"), title);
  QLineEdit* titleField =
      cappedField(dialog, QStringLiteral("messageTitleField"), s.completionMessageTitleField(),
                  s.completionMessageBlank(), storedTitle.value_or(QString()), settings_logic::kMessageTitleMax);
  QLineEdit* bodyField =
      cappedField(dialog, QStringLiteral("messageBodyField"), s.completionMessageBodyField(),
                  s.completionMessageBlank(), storedBody.value_or(QString()), settings_logic::kMessageBodyMax);
  auto [cancel, ok] = dialog->addButtons(QStringLiteral("message"), s.cancel(), s.confirmCap());
  auto answer = std::make_shared<std::optional<settings_logic::MessageTexts>>();
  // OK always accepts; confirmedMessage turns blank texts into nullopt, meaning the default.
  QObject::connect(ok, &QPushButton::clicked, dialog.data(), [dialog = dialog.data(), titleField, bodyField, answer] {
    *answer = settings_logic::confirmedMessage(titleField->text(), bodyField->text());
    dialog->accept();
  });
  titleField->setFocus();
  const int result = co_await openDialog(dialog);
  if (result != QDialog::Accepted) co_return std::nullopt;
  co_return *answer;
}

QCoro::Task<std::optional<ExportChoice>> askExportFormat(QWidget* parent,
                                                         std::shared_ptr<const AppLocalizations> strings) {
  const AppLocalizations& s = *strings;
  QPointer<FormDialog> dialog = new FormDialog(parent, QStringLiteral("exportFormatDialog"), s.exportFormatTitle());
  auto choice = std::make_shared<std::optional<ExportChoice>>();
  // Captures by reference are used only here, before the first await; each choice button both
  // records its format and accepts.
  auto addChoice = [&](const QString& name, const QString& text, ExportChoice format) {
    auto* button = new QPushButton(text, dialog);
    button->setObjectName(name);
    button->setProperty("variant", QStringLiteral("outlined"));
    button->setAccessibleName(text);
    QObject::connect(button, &QPushButton::clicked, dialog.data(), [dialog = dialog.data(), choice, format] {
      *choice = format;
      dialog->accept();
    });
    dialog->body()->addWidget(button);
    return button;
  };
  QPushButton* csv = addChoice(QStringLiteral("exportFormatCsv"), s.exportFormatCsv(), ExportChoice::csv);
  addChoice(QStringLiteral("exportFormatJson"), s.exportFormatJson(), ExportChoice::json);
  addChoice(QStringLiteral("exportFormatCalendar"), s.exportFormatCalendar(), ExportChoice::calendar);
  auto* row = new QHBoxLayout;
  row->addStretch();
  auto* cancel = new QPushButton(s.cancel(), dialog);
  cancel->setObjectName(QStringLiteral("exportFormatCancel"));
  cancel->setProperty("variant", QStringLiteral("text"));
  // Cancel rejects, which the coroutine returns as nullopt.
  QObject::connect(cancel, &QPushButton::clicked, dialog.data(), &QDialog::reject);
  row->addWidget(cancel);
  dialog->body()->addLayout(row);
  csv->setFocus();
  const int result = co_await openDialog(dialog);
  if (result != QDialog::Accepted) co_return std::nullopt;
  co_return *choice;
}

}  // namespace qm
