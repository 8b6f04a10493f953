// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QFrame>
#include <QIcon>

#include <functional>
#include <string>
#include <vector>

#include "platform/AppCatalogue.h"

class QVBoxLayout;

namespace typlark::ui {
class DeckLineEdit;
}

namespace typlark::app {

// Picks one of the applications running now, by name: a filter field over
// a list that is asked afresh whenever the filter changes. It knows nothing
// of settings: the host says which ids to leave out and what to do with
// the pick, and closes the picker itself.
class RunningAppPicker : public QFrame {
public:
    struct Sources {
        std::function<std::vector<platform::RunningApp>()> running;
        std::function<QIcon(const platform::RunningApp&)> icon;
        // Typlark's own id and process, never offered: our windows are
        // known by their process too, as their class alone may name no
        // desktop entry.
        std::string ownID;
        int ownPid = 0;
    };

    RunningAppPicker(Sources sources, std::vector<std::string> excluding,
                     std::function<void(const std::string& appID)> choose, QWidget* parent = nullptr);

    // What the picker offers: not Typlark (by id or process), not an excluded id, the name
    // holding the query whatever its case (the id is not searched), sorted
    // by name in code-point order, equal names in the desktop's order.
    static std::vector<platform::RunningApp> offered(std::vector<platform::RunningApp> running,
                                                     const std::vector<std::string>& excluding,
                                                     const std::string& ownID, int ownPid, const QString& query);

    void setQuery(const QString& query);
    // Return in the field: chooses the one application left, if only one is.
    void submit();
    const std::vector<platform::RunningApp>& shown() const { return m_shown; }
    // Clicks the row of that id.
    void chooseRow(const std::string& appID);

    // Shows a picker as a popup under the anchor; the popup closes on a
    // pick (before choose runs), on Escape or on a click outside.
    static RunningAppPicker* popUp(QWidget* anchor, Sources sources, std::vector<std::string> excluding,
                                   std::function<void(const std::string& appID)> choose);

private:
    void rebuild();

    Sources m_sources;
    std::vector<std::string> m_excluding;
    std::function<void(const std::string&)> m_choose;
    QString m_query;
    ui::DeckLineEdit* m_field;
    QVBoxLayout* m_rows;
    std::vector<platform::RunningApp> m_shown;
};

} // namespace typlark::app
