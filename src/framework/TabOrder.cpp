#include "framework/TabOrder.h"

#include <QString>
#include <QVariant>
#include <QWidget>
#include <algorithm>
#include <utility>
#include <vector>

#include "framework/ControlBinding.h"
#include "platform/Errors.h"

bool IsTabContainer(const QWidget* Control)
{
    return Control && (Control->isWindow() || dynamic_cast<const TPanel*>(Control) != nullptr);
}

int TabOrderOf(const QWidget* Control)
{
    const QVariant v = Control ? Control->property("TabOrder") : QVariant();
    return v.isValid() ? v.toInt() : -1;
}

namespace {

// Numbers the children of a container by their keys and appends its tab
// stops, nested containers' ones at the container's place, to stops.
void NumberContainer(QWidget* Container, bool ColumnWise, std::vector<QWidget*>& stops)
{
    KASSERT(IsTabContainer(Container), QStringLiteral("Procedure SetTabStopOrderForContainer"));
    std::vector<std::pair<QString, QWidget*>> list;
    for (QObject* o : Container->children()) {
        auto* w = qobject_cast<QWidget*>(o);
        if (!w || w->isWindow()) continue;
        const bool container = IsTabContainer(w);
        if (!container && !(w->focusPolicy() & Qt::TabFocus)) continue;
        const QString key = ColumnWise
                                ? QStringLiteral("X%1,Y%2").arg(w->x(), 4, 10, QLatin1Char('0')).arg(w->y(), 4, 10, QLatin1Char('0'))
                                : QStringLiteral("Y%1,X%2").arg(w->y(), 4, 10, QLatin1Char('0')).arg(w->x(), 4, 10, QLatin1Char('0'));
        list.emplace_back(key, w);
    }
    std::stable_sort(list.begin(), list.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    for (size_t i = 0; i < list.size(); ++i) {
        QWidget* w = list[i].second;
        w->setProperty("TabOrder", int(i));
        if (IsTabContainer(w)) NumberContainer(w, ColumnWise, stops);
        else stops.push_back(w);
    }
}

} // namespace

void SetTabStopOrderForContainer(QWidget* Container, bool ColumnWise)
{
    std::vector<QWidget*> stops;
    NumberContainer(Container, ColumnWise, stops);
    // The toolkit has one focus chain for the whole window: Tab leaves a
    // container's last stop for the next one of its parent's order, so the
    // chain runs through the nested containers at their places.
    for (size_t i = 1; i < stops.size(); ++i) QWidget::setTabOrder(stops[i - 1], stops[i]);
}
