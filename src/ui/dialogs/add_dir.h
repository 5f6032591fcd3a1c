#pragma once

// Choosing folders: TAddDir, a folder tree with the mask, expression and subfolder options for
// adding folder contents, which also serves as the program's plain folder picker; and
// TfrmAddFolderChoice, the "Add folder" question asked when folders are dropped on the window or
// handed over by another process. Both start from the settings and write them back on every
// closing.

#include <string>
#include <vector>

#include <QDialog>

class QCheckBox;
class QFileSystemModel;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QTreeView;

namespace nmw {

class TAddDir : public QDialog
{
    Q_OBJECT

public:
    explicit TAddDir(QWidget* parent = nullptr);

    // The plain picker: new-folder button shown, the add options hidden, "Select folder".
    static TAddDir* CreateFolderPicker(QWidget* owner);
    // Each shows one picker modally and returns the chosen folder, or empty after Cancel. An
    // initial folder that exists is where the tree opens, else the one shown last.
    static std::string SelectFolder(const std::string& initialFolder, QWidget* owner);
    // Without the new-folder button.
    static std::string SelectExistingFolder(const std::string& initialFolder, QWidget* owner);
    static std::string SelectFolderOnly(const std::string& initialFolder, QWidget* owner);

    void SetMultiSelect(bool on);
    void SetRegexOptionsVisible(bool visible);
    void SetMaskOptionsVisible(bool visible);
    // Appends every selected folder that exists and is not yet in the list, in selection order.
    void GetSelectedFolders(std::vector<std::string>& list) const;
    // The folder the tree shows as current, empty when none.
    std::string TreePath() const;
    // Opens the tree at a folder (selecting it) and keeps it in view while the tree loads.
    void OpenFolder(const std::string& path);
    // A path typed or pasted into edtPath: an existing folder opens the tree there.
    void PathEdited();
    // Asks for a name and creates that folder (and any missing above it) under the tree's path.
    void btnNewFolderClick();
    // OK and "New folder..." follow the selection.
    void UpdateButtons();

    QLabel* lblPath = nullptr;
    // The tree's folder as a path; a typed or pasted path opens the tree at that folder.
    QLineEdit* edtPath = nullptr;
    QTreeView* treeFolders = nullptr;
    QFileSystemModel* folderModel = nullptr;
    QCheckBox* chkIncludeSubFolders = nullptr;
    QLabel* lblMask = nullptr;
    QLineEdit* edtMask = nullptr;
    QLabel* lblRegExMatch = nullptr;
    QLineEdit* edtRegExMatch = nullptr;
    QCheckBox* chkNotMatching = nullptr;
    QPushButton* btnNewFolder = nullptr;
    QPushButton* btnOK = nullptr;
    QPushButton* btnCancel = nullptr;
    // Set once the dialog closed and stored its settings.
    bool Closed = false;

    // Stores the settings on every closing (tests answer through the seam and close here).
    void done(int result) override;

protected:
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    static std::string runPicker(const std::string& initialFolder, QWidget* owner,
                                 bool newFolder);
    // The folder edtPath names, cleaned; empty when it names none.
    std::string typedFolder() const;
    void showTreePath();
    void keepFolderInView();

    // Set while the tree follows edtPath, so the path being typed is not rewritten.
    bool followingPath_ = false;
    // Set from opening a folder until the person scrolls or moves in the tree.
    bool keepInView_ = false;
};

class TfrmAddFolderChoice : public QDialog
{
    Q_OBJECT

public:
    explicit TfrmAddFolderChoice(QWidget* parent = nullptr);

    // The enabling rules of the two choices and the expression box.
    void AddRadioOptionClick();

    QRadioButton* rbAddFiles = nullptr;
    QCheckBox* chkIncludeSubfolders = nullptr;
    QLabel* lblMask = nullptr;
    QLineEdit* edtMask = nullptr;
    QLabel* lblRegEx = nullptr;
    QLineEdit* edtRegEx = nullptr;
    QCheckBox* chkNotMatching = nullptr;
    QRadioButton* rbAddFolders = nullptr;
    QCheckBox* chkAddRootFolders = nullptr;
    QCheckBox* chkAddSubfolders = nullptr;
    QPushButton* btnOK = nullptr;
    QPushButton* btnCancel = nullptr;

    void btnOKClick();
    // Set once the dialog closed and stored its settings.
    bool Closed = false;
    void done(int result) override;
};

} // namespace nmw
