// Message boxes for the Linux program.
#include "platform/qt/qt_platform.h"

#include "core/version.h"

#include <QMessageBox>
#include <QString>

namespace tavorin {

Answer QtPlatform::messageBox(const std::string& text, MessageKind kind) {
    // Also on standard error: a run from a terminal, a desktop log or a test keeps the message.
    PosixPlatform::messageBox(text, kind);
    QString shown = QString::fromLocal8Bit(text.c_str());
    shown.replace(QChar('\r'), QChar('\n'));
    QMessageBox box(kind == MessageKind::Ok ? QMessageBox::NoIcon : QMessageBox::Question,
                    QString::fromLatin1(kTitle), shown,
                    kind == MessageKind::Ok ? QMessageBox::Ok : (QMessageBox::Yes | QMessageBox::No));
    box.setObjectName(QStringLiteral("messageBox"));
    const int answer = box.exec();
    if (kind == MessageKind::Ok) return Answer::Ok;
    return answer == QMessageBox::Yes ? Answer::Yes : Answer::No;
}

}  // namespace tavorin
