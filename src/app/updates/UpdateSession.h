// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "core/Date.h"

namespace typlark::app::updates {

// Where one update stands; two failed stages are equal when their sentences are.
struct UpdateStage {
    enum class Kind { checking, found, downloading, extracting, ready, installing, upToDate, failed };
    Kind kind = Kind::checking;
    std::string message; // the sentence of a failed stage

    static UpdateStage failed(std::string message) { return {Kind::failed, std::move(message)}; }
    bool operator==(const UpdateStage&) const = default;
};

// The flight-log word of a stage.
std::string stageName(const UpdateStage& stage);

// The observable state of one update, from the first look at the feed to the
// relaunch. The driver fills it and installs its actions; the window reads
// it and calls the actions. Setting a field to the value it holds notifies
// nobody.
class UpdateSession : public QObject {
    Q_OBJECT
public:
    using Action = std::function<void()>;

    explicit UpdateSession(std::string current, QObject* parent = nullptr);

    const UpdateStage& stage() const { return m_stage; }
    const std::string& offered() const { return m_offered; }
    const std::string& current() const { return m_current; }
    const std::optional<core::Date>& released() const { return m_released; }
    const std::optional<QByteArray>& notesData() const { return m_notesData; }
    const std::optional<std::string>& notesEncoding() const { return m_notesEncoding; }
    const std::optional<QString>& notesBaseURL() const { return m_notesBaseURL; }
    const std::optional<QString>& notesURL() const { return m_notesURL; }
    bool notesFailed() const { return m_notesFailed; }
    std::uint64_t received() const { return m_received; }
    std::uint64_t expected() const { return m_expected; }
    double extraction() const { return m_extraction; }
    bool informational() const { return m_informational; }
    bool critical() const { return m_critical; }

    void setStage(UpdateStage value) { assign(m_stage, std::move(value)); }
    void setOffered(std::string value) { assign(m_offered, std::move(value)); }
    void setCurrent(std::string value) { assign(m_current, std::move(value)); }
    void setReleased(std::optional<core::Date> value) { assign(m_released, value); }
    void setNotesData(std::optional<QByteArray> value) { assign(m_notesData, std::move(value)); }
    void setNotesEncoding(std::optional<std::string> value) { assign(m_notesEncoding, std::move(value)); }
    void setNotesBaseURL(std::optional<QString> value) { assign(m_notesBaseURL, std::move(value)); }
    void setNotesURL(std::optional<QString> value) { assign(m_notesURL, std::move(value)); }
    void setNotesFailed(bool value) { assign(m_notesFailed, value); }
    void setReceived(std::uint64_t value) { assign(m_received, value); }
    void setExpected(std::uint64_t value) { assign(m_expected, value); }
    void setExtraction(double value) { assign(m_extraction, value); }
    void setInformational(bool value) { assign(m_informational, value); }
    void setCritical(bool value) { assign(m_critical, value); }

    // The actions; assigning one always notifies.
    Action onInstall, onLater, onSkip, onCancel, onClose, onRetry, onLearnMore;
    void actionsChanged() { emit changed(); }

    // The progress to draw: 0 to 1, or none for an indeterminate bar.
    std::optional<double> fraction() const;
    // What closing the window means in the current stage.
    void requestClose();

signals:
    void changed();

private:
    template <typename T> void assign(T& field, T value)
    {
        if (field == value) {
            return;
        }
        field = std::move(value);
        emit changed();
    }

    UpdateStage m_stage;
    std::string m_offered;
    std::string m_current;
    std::optional<core::Date> m_released;
    std::optional<QByteArray> m_notesData;
    std::optional<std::string> m_notesEncoding;
    std::optional<QString> m_notesBaseURL;
    std::optional<QString> m_notesURL;
    bool m_notesFailed = false;
    std::uint64_t m_received = 0;
    std::uint64_t m_expected = 0;
    double m_extraction = 0;
    bool m_informational = false;
    bool m_critical = false;
};

} // namespace typlark::app::updates
