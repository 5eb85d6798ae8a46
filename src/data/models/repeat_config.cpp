#include "data/models/repeat_config.h"

#include <QHashFunctions>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>
#include <QJsonValue>

#include <cmath>
#include <limits>

namespace qm {

namespace {

// JSON numbers carry no integer type; accept a number only when it is a whole value that fits an int.
std::optional<int> asInt(const QJsonValue& v) {
  if (!v.isDouble()) return std::nullopt;
  const double d = v.toDouble();
  if (!std::isfinite(d) || std::trunc(d) != d) return std::nullopt;
  if (d < double(std::numeric_limits<int>::min()) || d > double(std::numeric_limits<int>::max())) return std::nullopt;
  return int(d);
}

// A lunar field: missing or null gives absent; an integer gives its value; anything else is malformed.
bool readOptionalInt(const QJsonObject& o, QLatin1String key, std::optional<int>& out) {
  const QJsonValue v = o.value(key);
  if (v.isUndefined() || v.isNull()) {
    out.reset();
    return true;
  }
  out = asInt(v);
  return out.has_value();
}

QString intOrNull(const std::optional<int>& v) {
  return v ? QString::number(*v) : QStringLiteral("null");
}

}  // namespace

std::optional<RepeatConfig> RepeatConfig::fromJsonString(const std::optional<QString>& text) {
  if (!text || text->isEmpty()) return std::nullopt;
  QJsonParseError error{};
  const QJsonDocument doc = QJsonDocument::fromJson(text->toUtf8(), &error);
  if (error.error != QJsonParseError::NoError || !doc.isObject()) return std::nullopt;
  const QJsonObject o = doc.object();

  RepeatConfig config;
  const QJsonValue days = o.value(QLatin1String("days"));
  if (days.isArray()) {
    QList<int> list;
    const QJsonArray array = days.toArray();
    list.reserve(array.size());
    for (const QJsonValue& item : array) {
      const auto day = asInt(item);
      if (!day) return std::nullopt;
      list.append(*day);
    }
    config.days = std::move(list);
  } else if (!days.isUndefined() && !days.isNull()) {
    return std::nullopt;
  }
  if (!readOptionalInt(o, QLatin1String("lunarMonth"), config.lunarMonth)) return std::nullopt;
  if (!readOptionalInt(o, QLatin1String("lunarDay"), config.lunarDay)) return std::nullopt;
  return config;
}

// Written by hand: the stored text keeps this key order, which QJsonObject (sorted keys) would not.
QString RepeatConfig::toJsonString() const {
  QString out = QStringLiteral("{\"days\":");
  if (days) {
    out += QLatin1Char('[');
    for (qsizetype i = 0; i < days->size(); ++i) {
      if (i > 0) out += QLatin1Char(',');
      out += QString::number(days->at(i));
    }
    out += QLatin1Char(']');
  } else {
    out += QStringLiteral("null");
  }
  out += QStringLiteral(",\"lunarMonth\":") + intOrNull(lunarMonth);
  out += QStringLiteral(",\"lunarDay\":") + intOrNull(lunarDay);
  out += QLatin1Char('}');
  return out;
}

size_t qHash(const RepeatConfig& config, size_t seed) {
  // The presence markers keep "absent" apart from an empty list or from 0.
  const size_t days = config.days ? qHashRange(config.days->cbegin(), config.days->cend()) : 0;
  return qHashMulti(seed, config.days.has_value(), days, config.lunarMonth.has_value(), config.lunarMonth.value_or(0),
                    config.lunarDay.has_value(), config.lunarDay.value_or(0));
}

}  // namespace qm
