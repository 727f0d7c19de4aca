/*
 * Builds a fixed-size contact dialog: one label covering the whole window shows a picture painted
 * at run time, and two centred, mouse-selectable labels over its lower part show the e-mail
 * address and telephone from the application settings. The global fm_aju points at the open
 * dialog, and the destructor clears it only while it still points at this instance.
 */
#include "admin/ajuda.h"

#include "app/settings.h"

#include <QGuiApplication>
#include <QLabel>
#include <QLinearGradient>
#include <QPainter>
#include <QScreen>
#include <QVBoxLayout>

Tfm_aju *fm_aju = nullptr;

namespace {
// Our own picture: the program's name over a blue field with a cross.
QPixmap quadro(const QSize &size)
{
    // A QPixmap made from a size starts with undefined pixels, so the gradient fill over the whole
    // rect must come before anything else is drawn.
    QPixmap pixmap(size);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    QLinearGradient fundo(0, 0, size.width(), size.height());
    fundo.setColorAt(0, QColor(0x1c, 0x2b, 0x4f));
    fundo.setColorAt(1, QColor(0x46, 0x6a, 0x9c));
    p.fillRect(pixmap.rect(), fundo);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(255, 255, 255, 50));
    // The two translucent bars make the cross, centred on the width: at 667 wide the upright
    // covers x 321.5 to 345.5 and y 40 to 210, and the crossbar covers x 263.5 to 403.5 and y 90
    // to 114.
    p.drawRect(QRectF(size.width() * 0.5 - 12, 40, 24, 170));
    p.drawRect(QRectF(size.width() * 0.5 - 70, 90, 140, 24));
    QFont titulo(QStringLiteral("DejaVu Serif"));
    titulo.setPixelSize(64);
    titulo.setBold(true);
    p.setFont(titulo);
    p.setPen(QColor(235, 235, 245));
    // The title band runs from y 230 to 310 and the subtitle from 305 to 335, so both sit above
    // the contact labels placed at 370 and 420.
    p.drawText(QRectF(0, 230, size.width(), 80), Qt::AlignCenter, QStringLiteral("OVELIO"));
    QFont sub(QStringLiteral("DejaVu Sans"));
    sub.setPixelSize(18);
    p.setFont(sub);
    p.drawText(QRectF(0, 305, size.width(), 30), Qt::AlignCenter, QStringLiteral("Aplicativo Gerencial para Igrejas"));
    return pixmap;
}
} // namespace

Tfm_aju::Tfm_aju(QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowCloseButtonHint | Qt::WindowTitleHint)
{
    setObjectName(QStringLiteral("fm_aju"));
    setWindowTitle(QStringLiteral("*** Entre em Contato ***"));
    // The picture, Image1's geometry and the fixed window size all use this one size, but grande
    // writes the width 667 on its own and must follow any change made here.
    const QSize tamanho(667, 501);
    Image1 = new QLabel(this);
    Image1->setObjectName(QStringLiteral("Image1"));
    Image1->setGeometry(QRect(QPoint(0, 0), tamanho));
    Image1->setPixmap(quadro(tamanho));
    const Settings::Contact &c = appSettings().contact;
    auto grande = [this](const char *name, const QString &text, int y) {
        auto *l = new QLabel(text, this);
        l->setObjectName(QLatin1String(name));
        l->setAlignment(Qt::AlignCenter);
        l->setStyleSheet(QStringLiteral("color: white; font-size: 22pt; font-weight: bold;"));
        l->setTextInteractionFlags(Qt::TextSelectableByMouse);
        l->setGeometry(0, y, 667, 44);
        return l;
    };
    // The labels are created after Image1, so they stack above the picture: the e-mail covers y
    // 370 to 414 and the phone 420 to 464, inside the 501-pixel height.
    Label1 = grande("Label1", c.email, 370);
    Label2 = grande("Label2", c.phone, 420);
    setFixedSize(tamanho); // fixed: nothing to rearrange
    // primaryScreen can return null; the dialog is then left where the window system puts it, and
    // otherwise its centre is moved onto the centre of the available area.
    if (const QScreen *screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
}

Tfm_aju::~Tfm_aju()
{
    if (fm_aju == this)
        fm_aju = nullptr;
}
