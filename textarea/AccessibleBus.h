#pragma once

class QAccessibleInterface;
class QString;
class QVariant;

// What the editors need of the accessibility bus that Qt's bridge to it does not
// do. Qt answers some requests by walking every offset of a range, or by taking
// what a masked key withholds; the bus's requests for a range's box and for cut
// and copy reach the editors' own AccessibleRanges instead. And a changed role or
// description is told with its new value, as screen readers read it.
namespace AccessibleBus {

// Watches for Qt's bridge, which comes up when a tool asks for accessibility.
void watch();
// Tells listening tools the object's new value of an AT-SPI property.
void tellPropertyChange(QAccessibleInterface* accessible, const QString& property, const QVariant& value);

} // namespace AccessibleBus
