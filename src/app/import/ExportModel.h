// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QObject>
#include <QPointer>
#include <QWidget>

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "core/Date.h"
#include "core/LifetimeGuard.h"
#include "core/Signal.h"
#include "core/SnippetGroup.h"
#include "importers/Exporter.h"

class QWidget;

namespace typlark::core {
class FlightRecorder;
class SnippetStore;
} // namespace typlark::core

namespace typlark::app {

struct ExportServices {
    core::SnippetStore* store = nullptr;
    core::FlightRecorder* recorder = nullptr;
    std::function<core::Date()> now;
    // Asks where to write, proposing the file name; none when cancelled.
    using Answer = std::function<void(std::optional<std::filesystem::path>)>;
    std::function<void(QWidget* window, const std::string& proposedName, Answer)> chooseDestination;
    // Shows the written file in the file manager.
    std::function<void(const std::filesystem::path&)> reveal;
};

// The export sheet's choices and the export itself. Lives on the GUI thread
// as long as its sheet.
class ExportModel : public QObject {
    Q_OBJECT
public:
    using Format = importers::Exporter::Format;

    explicit ExportModel(ExportServices services, QObject* parent = nullptr);
    ~ExportModel() override;

    Format format() const { return m_format; }
    void setFormat(Format format);
    const std::set<core::Uuid>& groupIDs() const { return m_groupIDs; }
    void setTicked(const core::Uuid& group, bool ticked);
    const std::optional<std::string>& note() const { return m_note; }
    bool noteIsFailure() const { return m_noteIsFailure; }
    bool wrote() const { return m_wrote; }
    QWidget* window() const { return m_window; }
    void setWindow(QWidget* window) { m_window = window; }

    // The library's groups in display order.
    std::vector<core::SnippetGroup> orderedGroups() const;
    // The ticked groups still in the library, in display order.
    std::vector<core::SnippetGroup> chosen() const;
    int snippetCount() const;

    // Asks for a destination and writes there.
    void run();
    // Flushes the library and writes the chosen groups to the file.
    void write(const std::filesystem::path& file);

    // "1 snippet", "1,234 snippets" (the locale's grouping).
    static QString total(int count);

signals:
    void changed();

private:
    ExportServices m_services;
    Format m_format = Format::typlark;
    std::set<core::Uuid> m_groupIDs;
    std::optional<std::string> m_note;
    bool m_noteIsFailure = false;
    bool m_wrote = false;
    QPointer<QWidget> m_window;
    // A group added or removed meanwhile shows up or drops out at once.
    core::Subscription m_storeWatch;
    core::LifetimeGuard m_guard;
};

} // namespace typlark::app
