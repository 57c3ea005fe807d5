#pragma once
// The skinned controls. Each names its skin data and its skin element; the
// skin's style sheet and colours then give it its look. Without skin data a
// control looks like its plain Qt base. Accessible names are the usual
// QWidget::setAccessibleName.
#include "platform/skin/skindata.h"

#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QMetaObject>
#include <QPointer>
#include <QPushButton>

// What every skinned control keeps: its skin data and its element name.
class TbsSkinLink {
public:
    TbsSkinData *skinData() const { return m_data; }
    QString skinDataName() const { return m_name; }

protected:
    explicit TbsSkinLink(QString element) : m_name(std::move(element)) {}
    ~TbsSkinLink();
    // Connects to the skin data and reapplies the look on every skin change.
    void link(QWidget *self, TbsSkinData *data);
    void rename(QWidget *self, const QString &name);
    // The style sheet of the skin for the control (empty without a skin).
    static void applyStyleSheet(QWidget *self, TbsSkinData *data, const char *className);
    virtual void applySkin() = 0;

private:
    QPointer<TbsSkinData> m_data;
    QString m_name;
    QMetaObject::Connection m_connection;
};

// A panel: raised bevel, no caption, skin font Arial 14.
class TbsSkinPanel : public QFrame, public TbsSkinLink {
    Q_OBJECT
    Q_PROPERTY(QString skinDataName READ skinDataName WRITE setSkinDataName)
public:
    explicit TbsSkinPanel(QWidget *parent = nullptr);
    void setSkinData(TbsSkinData *data) { link(this, data); }
    void setSkinDataName(const QString &name) { rename(this, name); }

protected:
    void paintEvent(QPaintEvent *) override;
    void applySkin() override { update(); }
};

class TbsSkinStdLabel : public QLabel, public TbsSkinLink {
    Q_OBJECT
    Q_PROPERTY(QString skinDataName READ skinDataName WRITE setSkinDataName)
public:
    explicit TbsSkinStdLabel(QWidget *parent = nullptr);
    void setSkinData(TbsSkinData *data) { link(this, data); }
    void setSkinDataName(const QString &name) { rename(this, name); }

protected:
    void applySkin() override;
};

// A single-line text box, skin font Arial 14, no length limit.
class TbsSkinEdit : public QLineEdit, public TbsSkinLink {
    Q_OBJECT
    Q_PROPERTY(QString skinDataName READ skinDataName WRITE setSkinDataName)
public:
    explicit TbsSkinEdit(QWidget *parent = nullptr);
    void setSkinData(TbsSkinData *data) { link(this, data); }
    void setSkinDataName(const QString &name) { rename(this, name); }

protected:
    void applySkin() override { applyStyleSheet(this, skinData(), "TbsSkinEdit"); }
    void contextMenuEvent(QContextMenuEvent *event) override;
};

// A push button: focusable, never the default button, not a toggle, no
// auto-repeat; skin font Arial 14.
class TbsSkinButton : public QPushButton, public TbsSkinLink {
    Q_OBJECT
    Q_PROPERTY(QString skinDataName READ skinDataName WRITE setSkinDataName)
public:
    explicit TbsSkinButton(QWidget *parent = nullptr);
    void setSkinData(TbsSkinData *data) { link(this, data); }
    void setSkinDataName(const QString &name) { rename(this, name); }

protected:
    void applySkin() override { applyStyleSheet(this, skinData(), "TbsSkinButton"); }
};
