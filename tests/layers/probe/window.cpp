/*
 * Constructs a bare widget and returns 1 if it is visible, else 0.
 */
#include <QWidget>

int windowProbe()
{
    return QWidget().isVisible() ? 1 : 0;
}
