#pragma once

// The dialogs of the settings page, opened with open() and awaited (no nested event loop). Both own
// their text fields and are deleted when they close, whichever way.
//
//   "customDaysDialog": field "customDaysField", buttons "customDaysCancel", "customDaysOk". OK closes
//   only on a whole number from 1 to 60; anything else keeps the dialog open with the text as typed
//   and the field outlined as an error.
//   "messageDialog": fields "messageTitleField" (40 characters) and "messageBodyField" (80), counters
//   "messageTitleCounter", "messageBodyCounter", buttons "messageCancel", "messageOk". Typing past
//   the cap keeps the first characters (counted as people count them, emoji included).
//   "exportFormatDialog": buttons "exportFormatCsv", "exportFormatJson", "exportFormatCalendar",
//   "exportFormatCancel".
//   "nicknameDialog": field "nicknameField" (at most 20 UTF-16 code units, never half an emoji),
//   counter "nicknameCounter", buttons "nicknameCancel", "nicknameOk" (Save). Save closes with the
//   text as typed; checking it is the profile repository's.
//   "countryDialog": field "countrySearch", list "countryList" (flag and name, sorted by the
//   language's collation, filtered by name or code as typed), note "countryNoMatch". Down moves from
//   the field into the list; Enter or a click picks; the answer is the upper-case code.

#include "features/settings/settings_logic.h"

#include <QString>

#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>

class QWidget;

namespace qm {

class AppLocalizations;

QCoro::Task<std::optional<int>> askCustomDays(QWidget* parent, int prefill,
                                              std::shared_ptr<const AppLocalizations> strings);

QCoro::Task<std::optional<settings_logic::MessageTexts>> askCompletionMessage(
    QWidget* parent, QString title, std::optional<QString> storedTitle, std::optional<QString> storedBody,
    std::shared_ptr<const AppLocalizations> strings);

// What the export writes: the tables as CSV files or one JSON file into a folder, or the open
// deadlines as one iCalendar file.
enum class ExportChoice { csv, json, calendar };

QCoro::Task<std::optional<ExportChoice>> askExportFormat(QWidget* parent,
                                                         std::shared_ptr<const AppLocalizations> strings);

QCoro::Task<std::optional<QString>> askNickname(QWidget* parent, QString current,
                                                std::shared_ptr<const AppLocalizations> strings);

QCoro::Task<std::optional<QString>> askCountry(QWidget* parent, std::optional<QString> current,
                                               std::shared_ptr<const AppLocalizations> strings);

}  // namespace qm
