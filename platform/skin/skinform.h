#pragma once
// The skinned window frame of a form: the form becomes frameless and gets a
// drawn border and caption bar with the caption buttons. The form's client
// area is its contents rectangle, so a layout set on the form fills exactly
// the client area and never runs under the frame.
#include <QFlags>
#include <QFont>
#include <QMargins>
#include <QObject>
#include <QPointer>
#include <QRect>
#include <QSize>
#include <QString>

class QMenu;
class QAction;
class TForm;
class TbsSkinData;
class TbsCaptionBar;
class TbsCaptionButton;
class TbsFrameEdge;

// Where a skinned window first shows: centred in `available`, made smaller
// where it is larger (never below `minimum`), and never with its caption bar,
// the only way to move or close it, outside the available area.
QRect placedOnScreen(const QRect &frame, const QRect &available, const QSize &minimum);
// A dragged window's top-left, moved so that its caption bar stays within
// reach: wholly inside vertically, at least a grip's width inside sideways.
QPoint withCaptionReachable(const QPoint &topLeft, const QSize &size, const QRect &available, int captionHeight);

class TbsBusinessSkinForm : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool rolledUp READ isRolledUp NOTIFY rollUpChanged)
    Q_PROPERTY(bool maximized READ isMaximized NOTIFY maximizedChanged)
public:
    enum BorderIcon { biSystemMenu = 0x1, biMinimize = 0x2, biMaximize = 0x4, biRollUp = 0x8 };
    Q_DECLARE_FLAGS(BorderIcons, BorderIcon)
    Q_FLAG(BorderIcons)

    // Skins `form`, which owns this component. Call it before the form is
    // first shown; the form's own window frame goes away.
    explicit TbsBusinessSkinForm(TForm *form);
    ~TbsBusinessSkinForm() override;

    TForm *form() const { return m_form; }

    // The skin data for the frame and its menus; also gives the form the
    // skin's palette.
    void setSkinData(TbsSkinData *skinData);
    TbsSkinData *skinData() const { return m_skinData; }

    // The caption buttons besides close, which is always there.
    void setBorderIcons(BorderIcons icons);
    BorderIcons borderIcons() const { return m_icons; }

    void setCaptionFont(const QFont &font);
    QFont captionFont() const { return m_captionFont; }
    void setMenuFont(const QFont &font) { m_menuFont = font; }
    QFont menuFont() const { return m_menuFont; }

    // Frame metrics, from the skin.
    int borderWidth() const;
    int captionHeight() const;
    // The frame around the client area: border, plus the caption at the top.
    QMargins frameMargins() const;
    QSize clientSizeToWindowSize(const QSize &client) const;
    QSize windowSizeToClientSize(const QSize &window) const;
    // Sizes the window so that its client area is `client`.
    void setClientSize(const QSize &client);
    void setClientSize(int width, int height) { setClientSize(QSize(width, height)); }
    // The client area in the form's coordinates.
    QRect clientRect() const;

    // Window commands, as the caption buttons and the system menu give them.
    void minimize();
    void maximize();
    void restore();
    void toggleMaximize();
    void rollUp();
    void rollDown();
    void toggleRollUp();
    void close();
    // Keyboard/mouse move and size, as the system menu starts them.
    void beginMove();
    void beginSize();

    bool isMaximized() const { return m_maximized; }
    bool isRolledUp() const { return m_rolledUp; }
    // The window height when rolled up: the caption bar and its borders.
    int rolledUpHeight() const;
    // The frame is drawn active while the form is the active window.
    bool active() const;

    // The system menu (還原, 移動, 大小, 最小化, 最大化, 關閉), its items
    // enabled for the window's current state.
    QMenu *systemMenu();
    void popupSystemMenu(const QPoint &globalPos);

signals:
    void rollUpChanged(bool rolledUp);
    void maximizedChanged(bool maximized);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void applySkin();
    void layoutFrame();
    void updateMenuStates();
    QMenu *ensureMenu();
    void applyMenuLook();
    void applyMenuSheet();

    TForm *m_form;
    QPointer<TbsSkinData> m_skinData;
    BorderIcons m_icons = BorderIcons(biSystemMenu | biMinimize | biMaximize | biRollUp);
    QFont m_captionFont;
    QFont m_menuFont;
    TbsCaptionBar *m_caption = nullptr;
    TbsFrameEdge *m_edges[4] = {};
    QMenu *m_menu = nullptr;
    QString m_menuSheet;
    bool m_menuSheetPending = false;
    QAction *m_actRestore = nullptr, *m_actMove = nullptr, *m_actSize = nullptr, *m_actMinimize = nullptr,
            *m_actMaximize = nullptr, *m_actClose = nullptr;
    bool m_maximized = false;
    bool m_rolledUp = false;
    QRect m_normalGeometry;
    QSize m_unrolledSize;
    QSize m_unrolledMax;
};
Q_DECLARE_OPERATORS_FOR_FLAGS(TbsBusinessSkinForm::BorderIcons)
