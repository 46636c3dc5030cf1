#pragma once

// Puts Qt's item-model tester, in its fatal mode, on every item model a window's grids show: a
// grid model that breaks the item-model contract (a row gone before its removal was announced,
// a count that does not match what was said) ends the test at once, whatever the test itself
// looks at.

#include <QAbstractItemModel>
#include <QAbstractItemModelTester>
#include <QAbstractItemView>
#include <QChildEvent>
#include <QObject>

namespace portiva::test
{

// The model is tested from now on, once.
inline void testModel(QAbstractItemModel *model)
{
    if (!model || model->property("portivaModelTester").toBool())
        return;
    model->setProperty("portivaModelTester", true);
    new QAbstractItemModelTester(model, QAbstractItemModelTester::FailureReportingMode::Fatal,
                                 model);
}

namespace detail
{
// A view given another model makes itself a new selection model for it: the new model is
// whole by then, and is tested from its first change.
class ViewWatch : public QObject
{
public:
    explicit ViewWatch(QAbstractItemView *view) : QObject(view), m_view(view)
    {
        view->installEventFilter(this);
    }
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched == m_view && event->type() == QEvent::ChildAdded)
            testModel(m_view->model());
        return false;
    }

private:
    QAbstractItemView *m_view;
};
} // namespace detail

// Every model under root (root itself included) and every model its views are given later.
inline void testModels(QObject *root)
{
    if (auto *model = qobject_cast<QAbstractItemModel *>(root))
        testModel(model);
    for (QAbstractItemModel *model : root->findChildren<QAbstractItemModel *>())
        testModel(model);
    QList<QAbstractItemView *> views = root->findChildren<QAbstractItemView *>();
    if (auto *view = qobject_cast<QAbstractItemView *>(root))
        views.prepend(view);
    for (QAbstractItemView *view : views) {
        if (view->property("portivaViewWatch").toBool())
            continue;
        view->setProperty("portivaViewWatch", true);
        new detail::ViewWatch(view);
        testModel(view->model());
    }
}

// The window, its models tested.
template <class W> W *tested(W *window)
{
    testModels(window);
    return window;
}

} // namespace portiva::test
