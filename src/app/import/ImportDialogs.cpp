// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/import/ImportDialogs.h"

#include <QDir>
#include <QUrl>

#include "app/windows/FileDialogs.h"
#include "importers/Importers.h"

namespace typlark::app::importDialogs {

namespace {

// The Qt text becomes a path through its UTF-8 bytes.
std::filesystem::path pathOf(const QString& text)
{
    return std::filesystem::path(text.toStdString());
}

// True only for an existing directory that some reader accepts. The error_code form returns false
// instead of throwing on a path it cannot examine.
bool takenWhole(const std::filesystem::path& folder)
{
    std::error_code ec;
    return std::filesystem::is_directory(folder, ec) && importers::Importers::importer(folder) != nullptr;
}

// The desktop's chooser picks files only: a file no reader takes, inside a
// bundle a reader takes whole (a .typinatorset, a .textexpander folder),
// stands for that bundle. Only folders named as bundles count: a reader may
// take any plain folder too.
std::filesystem::path importable(const std::filesystem::path& chosen)
{
    // A file some reader accepts is answered as it is.
    if (importers::Importers::importer(chosen) != nullptr) {
        return chosen;
    }
    std::filesystem::path folder = chosen.parent_path();
    // Climbs at most three parents and stops at the root. For /h/S.set/a/b.x, which no reader
    // takes, /h/S.set/a has no extension and is skipped; /h/S.set is answered if it is a directory
    // a reader accepts.
    for (int depth = 0; depth < 3 && folder.has_relative_path(); ++depth) {
        if (folder.has_extension() && takenWhole(folder)) {
            return folder;
        }
        folder = folder.parent_path();
    }
    // When no bundle is found, the chosen file is answered unchanged.
    return chosen;
}

} // namespace

// The snippet filter comes first; "All files" still lets any file be picked.
void chooseImportFile(platform::FileChooser* chooser, QWidget* parent, const std::filesystem::path& espansoFolder,
                      Answer answer)
{
    platform::FileRequest request;
    request.title = "Choose a snippet file";
    request.folder = pathOf(QDir::homePath());
    request.filters = {{"Snippet files",
                        {"*.csv", "*.json", "*.plist", "*.txt", "*.yaml", "*.tsv", "*.textexpander",
                         "*.textexpandersettings", "*.typinatorset", "*.alfredsnippets", "*.yml"}},
                       {"All files", {"*"}}};
    fileDialogs::OwnChooser own;
    own.objectName = QStringLiteral("importFileDialog");
    own.note = QStringLiteral("TextExpander, Typinator, Espanso, Alfred, Raycast, macOS Text Replacements, or a CSV.");
    std::error_code ec;
    // The Espanso folder is offered as a place only when it exists as a directory; the error_code
    // keeps the check from throwing.
    if (!espansoFolder.empty() && std::filesystem::is_directory(espansoFolder, ec)) {
        own.places.append(QUrl::fromLocalFile(QString::fromStdString(espansoFolder.string())));
    }
    // Qt's chooser asks this to decide whether Open accepts a selected folder.
    own.takesFolder = takenWhole;
    fileDialogs::choose(chooser, parent, std::move(request), std::move(own),
                        [answer = std::move(answer)](std::optional<std::filesystem::path> chosen) {
                            // A cancel passes on as no path, and a pick is mapped through
                            // importable() first.
                            answer(chosen ? std::optional(importable(*chosen)) : std::nullopt);
                        });
}

// Folder mode, starting in the home folder.
void chooseTextExpanderFolder(platform::FileChooser* chooser, QWidget* parent, Answer answer)
{
    platform::FileRequest request;
    request.kind = platform::FileRequest::Kind::openFolder;
    request.title = "Choose a TextExpander folder";
    request.folder = pathOf(QDir::homePath());
    fileDialogs::OwnChooser own;
    own.objectName = QStringLiteral("textExpanderFolderDialog");
    fileDialogs::choose(chooser, parent, std::move(request), std::move(own), std::move(answer));
}

// Save mode in the home folder, with the model's proposed name filled in.
void chooseExportDestination(platform::FileChooser* chooser, QWidget* parent, const std::string& proposedName,
                             Answer answer)
{
    platform::FileRequest request;
    request.kind = platform::FileRequest::Kind::save;
    request.title = "Export snippets";
    request.folder = pathOf(QDir::homePath());
    request.proposedName = proposedName;
    fileDialogs::OwnChooser own;
    own.objectName = QStringLiteral("exportFileDialog");
    fileDialogs::choose(chooser, parent, std::move(request), std::move(own), std::move(answer));
}

} // namespace typlark::app::importDialogs
