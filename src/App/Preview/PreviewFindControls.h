#pragma once

#include <QPointer>
#include <QWidget>

class PlainSymbolButton;
class PreviewPaneModel;
class QLabel;
class QLineEdit;

// The footer's find group: the find field, which edits the pane model's find query; its
// clear button, shown while the query is not empty; and the match label ("3/12", "no
// query", "image-only" or "0 matches" in the error colour).
class PreviewFindControls final : public QWidget {
    Q_OBJECT

public:
    explicit PreviewFindControls(PreviewPaneModel *model, QWidget *parent = nullptr);

    QLineEdit *findField() const { return m_field; }
    PlainSymbolButton *clearButton() const { return m_clear; }
    QLabel *matchLabel() const { return m_matchLabel; }
    // Whether the match label is drawn in the error colour.
    bool matchLabelShowsError() const { return m_matchLabelIsError; }

signals:
    // Return in the find field.
    void submitted();

protected:
    void changeEvent(QEvent *event) override;

private:
    void showFindQuery();
    void showMatchLabel();

    QPointer<PreviewPaneModel> m_model;
    QLineEdit *m_field;
    PlainSymbolButton *m_clear;
    QLabel *m_matchLabel;
    bool m_matchLabelIsError = false;
};
