#pragma once
// The folders page: where the station keeps its files. The root folder is typed or picked, the list
// and caption folders follow from it, the media folder is picked, and extra media folders are rows of
// a grid. Before OK saves anything, every folder shown is created when missing (CheckFolders); a
// folder that cannot be created, or a changed root, list, caption or media folder that still does not
// exist, and a row without a picked folder are refused, so nothing of the page is saved.
//
// Threads: the GUI thread of the settings dialog.
#include "Knobwerk/dialog/CKnobwerkPage.h"
#include "Knobwerk/pages/BasicGrid.h"
#include "Knobwerk/pages/CKnobwerkUiRoot.h"

#include <memory>

class QLineEdit;
class QPushButton;

class CBasicSetDlg : public CKnobwerkPage {
    Q_OBJECT
public:
    CBasicSetDlg(CDCBaseOutFrame* frame, KnobwerkNotifySink sink, QWidget* parent = nullptr);
    ~CBasicSetDlg() override;

    void RestorePage() override;
    void ApplyPage() override;
    int OkPage() override;
    void CancelPage() override;
    // Rows need a picked folder; on OK the folders are also created and must exist (CheckFolders).
    SettingProblem CheckPage(KnobwerkCheckStep step) override;
    void RefreshFolders() override { CollectFolderRows(); }
    CKnobwerkUI* GetModel() const override { return m_pModel.get(); }

    // Creates every missing folder of the page, prefix by prefix; the first problem, if any.
    SettingProblem CheckFolders();
    // The grid's rows into the extra folders setting.
    void CollectFolderRows();
    // Creates the missing folders of an absolute path from the top down; "" on success, else the
    // folder that could not be created.
    static QString CreateMissingFolders(const QString& absolutePath);

    // How the page asks for a folder (tests answer without a dialog).
    void SetFolderPicker(BasicGrid::FolderPicker picker);

    // Control handlers.
    void OnChangeRootDirectory(const QString& text);
    void OnBrowseRootDirectory();
    void OnBrowseMediaDirectory();
    void OnAddFolder();
    void OnDeleteFolder();

    QLineEdit* m_pRootEdit = nullptr;     // 5040
    QLineEdit* m_pMediaEdit = nullptr;    // 5044
    QLineEdit* m_pCaptionEdit = nullptr;  // 5043
    QLineEdit* m_pListEdit = nullptr;     // 5042
    QPushButton* m_pRootButton = nullptr;   // 5041
    QPushButton* m_pMediaButton = nullptr;  // 5045
    QPushButton* m_pAddButton = nullptr;    // 5046
    QPushButton* m_pDeleteButton = nullptr; // 5047
    BasicGrid* m_pGrid = nullptr;

private:
    QString Text(unsigned int id) const;
    QString PickFolder();

    std::unique_ptr<CKnobwerkUiRoot> m_pModel;
    BasicGrid::FolderPicker m_picker;
};
