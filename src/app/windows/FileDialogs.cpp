// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/windows/FileDialogs.h"

#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPointer>
#include <QScreen>
#include <QTreeView>

#include <algorithm>

namespace typlark::app::fileDialogs {

namespace {

// A dynamic property set to true on the top-level window while the desktop chooser is open over
// it; choose reads it to allow one at a time per window.
constexpr const char* kChoosing = "typlarkChoosingFile";

std::filesystem::path pathOf(const QString& text)
{
    return std::filesystem::path(text.toStdString());
}

QString q(const std::string& text)
{
    return QString::fromStdString(text);
}

// A Qt file dialog that takes an optional folder predicate, so Open can accept a chosen folder
// instead of opening it.
class OwnFileDialog : public QFileDialog {
public:
    OwnFileDialog(QWidget* parent, const QString& title, std::function<bool(const std::filesystem::path&)> takesFolder)
        : QFileDialog(parent, title)
        , m_takesFolder(std::move(takesFolder))
    {
    }

    void accept() override
    {
        preferTheTypedPath();
        const QStringList chosen = selectedFiles();
        // The dialog finishes on a folder only when exactly one entry is selected, it is a
        // directory and the predicate agrees; calling QDialog::accept skips QFileDialog::accept,
        // which would open the folder instead.
        if (m_takesFolder && chosen.size() == 1 && QFileInfo(chosen.front()).isDir()
            && m_takesFolder(pathOf(chosen.front()))) {
            QDialog::accept();
            return;
        }
        QFileDialog::accept();
    }

private:
    // Qt lets the list's selection win over the name field. While a path is
    // typed it selects each folder on the way and lets go of one only while
    // the field has the focus, so a folder could stay selected beside the
    // file, and Open went into that folder instead of opening the file. What
    // the field names wins: a selected file of that name, else that path.
    void preferTheTypedPath()
    {
        // "fileNameEdit" is the object name of the name field in Qt's own dialog; when it is not
        // found the typed text counts as empty and nothing changes.
        const auto* field = findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
        const QString typed = field ? field->text() : QString();
        // A leading quote is left to Qt's own handling of quoted names.
        if (typed.isEmpty() || typed.startsWith(QLatin1Char('"'))) {
            return;
        }
        const QStringList selected = selectedFiles();
        // The typed text is resolved against the shown folder, so folder /home/u and typed
        // "notes.txt" give /home/u/notes.txt, while an absolute typed path stays as it is.
        const QString path = QFileInfo(directory().absoluteFilePath(typed)).absoluteFilePath();
        QStringList named;
        for (const QString& file : selected) {
            if (file == path || QFileInfo(file).fileName() == typed) {
                named.append(file);
            }
        }
        // With exactly one selected file matching by full path or by name, that file is chosen;
        // with none or several, the resolved path is chosen if it exists on disk, and otherwise
        // the selection is left alone.
        const QString wanted = named.size() == 1 ? named.front() : (QFileInfo::exists(path) ? path : QString());
        // For example, a selection of {/home/u/docs, /home/u/notes.txt} with "notes.txt" typed is
        // narrowed to /home/u/notes.txt alone.
        if (!wanted.isEmpty() && selected != QStringList{wanted}) {
            selectFile(wanted);
        }
    }

    std::function<bool(const std::filesystem::path&)> m_takesFolder;
};

// Wide enough for a long name beside its size, type and date, within the
// screen; the name column takes what is left.
void widen(QFileDialog& dialog)
{
    // Detail mode makes the tree view with its size, type and date columns the visible view, so
    // the header set up below is the one shown.
    dialog.setViewMode(QFileDialog::Detail);
    if (auto* tree = dialog.findChild<QTreeView*>(QStringLiteral("treeView"))) {
        QHeaderView* header = tree->header();
        header->setStretchLastSection(false);
        // Column 0, the name, takes all spare width; every other column fits its contents.
        header->setSectionResizeMode(0, QHeaderView::Stretch);
        for (int column = 1; column < header->count(); ++column) {
            header->setSectionResizeMode(column, QHeaderView::ResizeToContents);
        }
    }
    // The side bar's places whole too, and the list as wide beside them.
    QSize size(960, 600);
    if (auto* places = dialog.findChild<QListView*>(QStringLiteral("sidebar"))) {
        const int widest = static_cast<QAbstractItemView*>(places)->sizeHintForColumn(0);
        // The side bar's minimum width is its widest entry plus both frame edges plus 8 pixels,
        // and it never shrinks below its current minimum.
        places->setMinimumWidth(std::max(places->minimumWidth(), widest + 2 * places->frameWidth() + 8));
        // The window is at least 820 pixels wider than the side bar: a 200-pixel side bar gives
        // 1020 by 600 in place of the default 960.
        size.setWidth(std::max(size.width(), places->minimumWidth() + 820));
    }
    if (const QScreen* screen = dialog.screen()) {
        // The size is capped at nine tenths of the screen's free area, so on a 1280 by 720 area a
        // 1020 by 600 size becomes 1020 by 600, but 1280 by 800 would become 1152 by 648.
        size = size.boundedTo(screen->availableGeometry().size() * 9 / 10);
    }
    // The result never goes below the dialog's own minimum size hint, even when the screen cap is
    // smaller.
    dialog.resize(size.expandedTo(dialog.minimumSizeHint()));
}

} // namespace

QFileDialog* showOwn(QWidget* parent, const platform::FileRequest& request, const OwnChooser& own, Answer answer)
{
    auto* dialog = new OwnFileDialog(parent, q(request.title), own.takesFolder);
    if (!own.objectName.isEmpty()) {
        dialog->setObjectName(own.objectName);
    }
    // Qt's own widgets: the same everywhere, and never a second route to
    // the portal.
    dialog->setOption(QFileDialog::DontUseNativeDialog);
    // Open File asks for an existing file, Open Folder shows folders only, and Save accepts any
    // name, including one that does not yet exist.
    switch (request.kind) {
    case platform::FileRequest::Kind::openFile:
        dialog->setFileMode(QFileDialog::ExistingFile);
        break;
    case platform::FileRequest::Kind::openFolder:
        dialog->setFileMode(QFileDialog::Directory);
        dialog->setOption(QFileDialog::ShowDirsOnly);
        break;
    case platform::FileRequest::Kind::save:
        dialog->setAcceptMode(QFileDialog::AcceptSave);
        dialog->setFileMode(QFileDialog::AnyFile);
        break;
    }
    if (!request.acceptLabel.empty()) {
        dialog->setLabelText(QFileDialog::Accept, q(request.acceptLabel));
    }
    QStringList filters;
    for (const platform::FileFilter& filter : request.filters) {
        QStringList patterns;
        for (const std::string& pattern : filter.patterns) {
            patterns.append(q(pattern));
        }
        // Each filter becomes Qt's "Name (patterns)" form, so name "Snippets" with patterns *.json
        // and *.csv gives "Snippets (*.json *.csv)".
        filters.append(q(filter.name) + QStringLiteral(" (") + patterns.join(QLatin1Char(' ')) + QLatin1Char(')'));
    }
    if (!filters.isEmpty()) {
        dialog->setNameFilters(filters);
    }
    if (!own.note.isEmpty()) {
        // The note is added only when the dialog's layout is a grid, as a new bottom row spanning
        // all its columns; with any other layout no note is shown.
        if (auto* grid = qobject_cast<QGridLayout*>(dialog->layout())) {
            auto* note = new QLabel(own.note, dialog);
            note->setObjectName(QStringLiteral("chooserNote"));
            note->setWordWrap(true);
            grid->addWidget(note, grid->rowCount(), 0, 1, grid->columnCount());
        }
    }
    if (!own.places.isEmpty()) {
        // The extra places come after Qt's default side bar entries.
        dialog->setSidebarUrls(dialog->sidebarUrls() + own.places);
    }
    if (!request.folder.empty()) {
        dialog->setDirectory(q(request.folder.string()));
    }
    if (request.kind == platform::FileRequest::Kind::save && !request.proposedName.empty()) {
        // A proposed name is used only when saving; for the open kinds it is ignored.
        dialog->selectFile(q(request.proposedName));
    }
    widen(*dialog);

    // The dialog deletes itself once closed, and the handler reads selectedFiles before that, on
    // finished.
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    QObject::connect(dialog, &QDialog::finished, dialog, [dialog, answer = std::move(answer)](int result) {
        const QStringList chosen = dialog->selectedFiles();
        // Only an accepted dialog with at least one selected file answers with a path, the first
        // one; a rejected or empty result answers with none. Either way the answer is called once
        // per dialog.
        if (result == QDialog::Accepted && !chosen.isEmpty()) {
            answer(pathOf(chosen.front()));
        } else {
            answer(std::nullopt);
        }
    });
    // Window-modal, so when the parent is an EscapableWindow the dialog is a visible window-modal
    // direct child, hasSheet reports it and Escape leaves the window open.
    dialog->setWindowModality(Qt::WindowModal);
    // open() shows the dialog and returns at once; the answer comes later through finished.
    dialog->open();
    return dialog;
}

void choose(platform::FileChooser* chooser, QWidget* parent, platform::FileRequest request, OwnChooser own,
            Answer answer)
{
    if (chooser == nullptr) {
        showOwn(parent, request, own, std::move(answer));
        return;
    }
    // The desktop's chooser does not block our window: one at a time.
    QPointer<QWidget> window = parent ? parent->window() : nullptr;
    // A second request over a window whose chooser is still open is answered at once with none,
    // and the desktop is not asked.
    if (window && window->property(kChoosing).toBool()) {
        answer(std::nullopt);
        return;
    }
    if (window) {
        // The window's native id goes with the request so the desktop chooser can sit in front of
        // it, and the flag is set until the reply arrives.
        request.parentWindow = window->effectiveWinId();
        window->setProperty(kChoosing, true);
    }
    // The request and own options are copied into the reply handler so Qt's dialog can be shown
    // with them if the desktop has no chooser; the handler is mutable so the answer can be moved
    // on.
    chooser->choose(request,
                    [window, parent = QPointer<QWidget>(parent), request, own = std::move(own),
                     answer = std::move(answer)](platform::FileChoice choice) mutable {
                        if (window) {
                            // The flag is cleared first, whatever the outcome and even when the
                            // parent widget is gone, so the window can ask again.
                            window->setProperty(kChoosing, false);
                        }
                        // With the parent destroyed nothing is answered, not even with none.
                        if (!parent) {
                            return;
                        }
                        switch (choice.outcome) {
                        case platform::FileChoice::Outcome::chosen:
                            answer(choice.path);
                            break;
                        case platform::FileChoice::Outcome::cancelled:
                            answer(std::nullopt);
                            break;
                        case platform::FileChoice::Outcome::unavailable:
                            // When the desktop reports no chooser, Qt's dialog opens with the same
                            // request, and its answer comes through finished.
                            showOwn(parent, request, own, std::move(answer));
                            break;
                        }
                    });
}

} // namespace typlark::app::fileDialogs
