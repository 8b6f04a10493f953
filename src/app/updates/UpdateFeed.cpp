// SPDX-License-Identifier: GPL-3.0-or-later
#include "UpdateFeed.h"

#include <QDateTime>
#include <QXmlStreamReader>
#include <algorithm>
#include <cctype>

#include "core/Date.h"

namespace typlark::app::updates::UpdateFeed {

namespace {

// Tries RFC 2822 first, the usual format for an RSS pubDate, and falls back to core::parseIso8601
// on the same trimmed text.
std::optional<core::Date> dateOf(const QString& text)
{
    const QDateTime parsed = QDateTime::fromString(text.trimmed(), Qt::RFC2822Date);
    if (!parsed.isValid()) {
        return core::parseIso8601(text.trimmed().toStdString());
    }
    return core::Date(std::chrono::milliseconds(parsed.toMSecsSinceEpoch()));
}

// Splits on '.', '-' and '+'. Adjacent separators leave empty parts, and the final part is always
// pushed, so "1.2" gives {"1","2"}.
std::vector<std::string> partsOf(const std::string& version)
{
    std::vector<std::string> parts;
    std::string part;
    for (const char c : version) {
        if (c == '.' || c == '-' || c == '+') {
            parts.push_back(part);
            part.clear();
        } else {
            part += c;
        }
    }
    parts.push_back(part);
    return parts;
}

bool isNumber(const std::string& s)
{
    // Capping a number at 18 digits keeps std::stoull in compareVersions within range. A longer
    // run of digits is compared as text.
    return !s.empty() && s.size() <= 18
        && std::all_of(s.begin(), s.end(), [](unsigned char c) { return std::isdigit(c); });
}

} // namespace

// Returns nullopt on an XML error or when neither an rss nor a channel element appears. Elements
// outside an item are ignored.
std::optional<std::vector<UpdateItem>> parse(const QByteArray& document)
{
    QXmlStreamReader xml(document);
    std::vector<UpdateItem> items;
    bool sawFeed = false;
    std::optional<UpdateItem> item;
    while (!xml.atEnd()) {
        xml.readNext();
        if (xml.isStartElement()) {
            const QString name = xml.name().toString();
            if (name == QLatin1String("rss") || name == QLatin1String("channel")) {
                sawFeed = true;
            } else if (name == QLatin1String("item")) {
                item = UpdateItem{};
            } else if (item) {
                if (name == QLatin1String("enclosure")) {
                    // Attributes by local name, whatever prefix the feed gives them.
                    for (const auto& a : xml.attributes()) {
                        const auto local = a.name();
                        const QString value = a.value().toString();
                        if (local == QLatin1String("url")) {
                            item->archiveURL = value.toStdString();
                        } else if (local == QLatin1String("length")) {
                            item->length = value.toULongLong();
                        } else if (local == QLatin1String("edSignature")) {
                            // Attribute values fill version and displayVersion only when they are
                            // still empty, while the version and shortVersionString elements below
                            // overwrite unconditionally. So an element wins whichever order the
                            // two appear in.
                            item->signature = value.toStdString();
                        } else if (local == QLatin1String("version") && item->version.empty()) {
                            item->version = value.toStdString();
                        } else if (local == QLatin1String("shortVersionString") && item->displayVersion.empty()) {
                            item->displayVersion = value.toStdString();
                        }
                    }
                } else if (name == QLatin1String("criticalUpdate")) {
                    item->critical = true;
                } else if (name == QLatin1String("informationalUpdate")) {
                    item->informational = true;
                } else {
                    // Reading the whole text, children included, consumes any nested elements, so
                    // they never come back as start elements of their own.
                    const QString text = xml.readElementText(QXmlStreamReader::IncludeChildElements).trimmed();
                    if (name == QLatin1String("version")) {
                        item->version = text.toStdString();
                    } else if (name == QLatin1String("shortVersionString")) {
                        item->displayVersion = text.toStdString();
                    } else if (name == QLatin1String("pubDate")) {
                        item->date = dateOf(text);
                    } else if (name == QLatin1String("releaseNotesLink")) {
                        item->releaseNotesURL = text.toStdString();
                    } else if (name == QLatin1String("fullReleaseNotesLink")) {
                        item->fullReleaseNotesURL = text.toStdString();
                    } else if (name == QLatin1String("link")) {
                        item->infoURL = text.toStdString();
                    } else if (name == QLatin1String("description")) {
                        item->description = text.toStdString();
                    }
                }
            }
        } else if (xml.isEndElement() && xml.name() == QLatin1String("item") && item) {
            // With no display version, the build version is shown instead.
            if (item->displayVersion.empty()) {
                item->displayVersion = item->version;
            }
            // An informational item needs no archive: it only announces.
            if (!item->version.empty() && (!item->archiveURL.empty() || item->informational)) {
                items.push_back(std::move(*item));
            }
            item.reset();
        }
    }
    if (xml.hasError() || !sawFeed) {
        return std::nullopt;
    }
    return items;
}

// Parts are compared pairwise, and a missing part counts as "0". For example, "1.2" against "1.10"
// compares 2 with 10 and gives -1, and "2" against "2.0" gives 0.
int compareVersions(const std::string& a, const std::string& b)
{
    const auto left = partsOf(a);
    const auto right = partsOf(b);
    const std::size_t count = std::max(left.size(), right.size());
    for (std::size_t i = 0; i < count; ++i) {
        const std::string l = i < left.size() ? left[i] : "0";
        const std::string r = i < right.size() ? right[i] : "0";
        const bool ln = isNumber(l);
        const bool rn = isNumber(r);
        if (ln && rn) {
            const auto lv = std::stoull(l);
            const auto rv = std::stoull(r);
            if (lv != rv) {
                return lv < rv ? -1 : 1;
            }
        } else if (ln != rn) {
            // When only one side is numeric, the numeric side ranks lower.
            return ln ? -1 : 1;
        } else if (l != r) {
            return l < r ? -1 : 1;
        }
    }
    return 0;
}

// Keeps only items newer than the running build and not exactly equal, as text, to the skipped
// version. Among equal versions the first one in the list is kept, since a later one must compare
// strictly greater to replace it. An empty list gives nullopt.
std::optional<UpdateItem> newestOffer(const std::vector<UpdateItem>& items, const std::string& runningBuild,
                                      const std::string& skipped)
{
    std::optional<UpdateItem> best;
    for (const auto& item : items) {
        if (compareVersions(item.version, runningBuild) <= 0 || (!skipped.empty() && item.version == skipped)) {
            continue;
        }
        if (!best || compareVersions(item.version, best->version) > 0) {
            best = item;
        }
    }
    return best;
}

} // namespace typlark::app::updates::UpdateFeed
