// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/import/ImportDialogs.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QLabel>
#include <QUrl>

#include "importers/Importers.h"

namespace typlark::app::importDialogs {

namespace {

std::filesystem::path pathOf(const QString& text)
{
    return std::filesystem::path(text.toStdString());
}

// Open also takes a folder that a reader imports as a whole.
class ImportFileDialog : public QFileDialog {
public:
    using QFileDialog::QFileDialog;

    void accept() override
    {
        const QStringList chosen = selectedFiles();
        if (chosen.size() == 1) {
            const QFileInfo info(chosen.front());
            if (info.isDir() && importers::Importers::importer(pathOf(chosen.front()))) {
                QDialog::accept();
                return;
            }
        }
        QFileDialog::accept();
    }
};

void answerWhenDone(QFileDialog* dialog, Answer answer)
{
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    QObject::connect(dialog, &QDialog::finished, dialog, [dialog, answer = std::move(answer)](int result) {
        const QStringList chosen = dialog->selectedFiles();
        if (result == QDialog::Accepted && !chosen.isEmpty()) {
            answer(pathOf(chosen.front()));
        } else {
            answer(std::nullopt);
        }
    });
    dialog->setWindowModality(Qt::WindowModal);
    dialog->open();
}

} // namespace

void chooseImportFile(QWidget* parent, const std::filesystem::path& espansoFolder, Answer answer)
{
    auto* dialog = new ImportFileDialog(parent, QStringLiteral("Choose a snippet file"));
    dialog->setObjectName(QStringLiteral("importFileDialog"));
    dialog->setOption(QFileDialog::DontUseNativeDialog);
    dialog->setFileMode(QFileDialog::ExistingFile);
    dialog->setNameFilters({QStringLiteral("Snippet files (*.csv *.json *.plist *.txt *.yaml *.tsv *.textexpander "
                                           "*.textexpandersettings *.typinatorset *.alfredsnippets *.yml)"),
                            QStringLiteral("All files (*)")});
    if (auto* grid = qobject_cast<QGridLayout*>(dialog->layout())) {
        auto* message = new QLabel(QStringLiteral("TextExpander, Typinator, Espanso, Alfred, Raycast, macOS Text "
                                                  "Replacements, or a CSV."),
                                   dialog);
        message->setWordWrap(true);
        grid->addWidget(message, grid->rowCount(), 0, 1, grid->columnCount());
    }
    std::error_code ec;
    if (!espansoFolder.empty() && std::filesystem::is_directory(espansoFolder, ec)) {
        auto places = dialog->sidebarUrls();
        places.append(QUrl::fromLocalFile(QString::fromStdString(espansoFolder.string())));
        dialog->setSidebarUrls(places);
    }
    dialog->setDirectory(QDir::homePath());
    answerWhenDone(dialog, std::move(answer));
}

void chooseTextExpanderFolder(QWidget* parent, Answer answer)
{
    auto* dialog = new QFileDialog(parent, QStringLiteral("Choose a TextExpander folder"));
    dialog->setObjectName(QStringLiteral("textExpanderFolderDialog"));
    dialog->setOption(QFileDialog::DontUseNativeDialog);
    dialog->setFileMode(QFileDialog::Directory);
    dialog->setOption(QFileDialog::ShowDirsOnly);
    dialog->setDirectory(QDir::homePath());
    answerWhenDone(dialog, std::move(answer));
}

void chooseExportDestination(QWidget* parent, const std::string& proposedName, Answer answer)
{
    auto* dialog = new QFileDialog(parent, QStringLiteral("Export snippets"));
    dialog->setObjectName(QStringLiteral("exportFileDialog"));
    dialog->setOption(QFileDialog::DontUseNativeDialog);
    dialog->setAcceptMode(QFileDialog::AcceptSave);
    dialog->setFileMode(QFileDialog::AnyFile);
    dialog->setDirectory(QDir::homePath());
    dialog->selectFile(QString::fromStdString(proposedName));
    answerWhenDone(dialog, std::move(answer));
}

} // namespace typlark::app::importDialogs
