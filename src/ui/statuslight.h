// The link's status light: three round pictures stacked in one place; the one in front tells
// whether the last request went out (yellow), was answered (green) or found the port closed (red).
// Screen readers meet it as one control named after that state.
#pragma once

#include <QWidget>

enum class Light { Connected, Yellow, NotConnected };

class QLabel;

class StatusLight : public QWidget
{
    Q_OBJECT
public:
    explicit StatusLight(QWidget *parent = nullptr);

    // Also names the light after the state it shows, for screen readers.
    void bringToFront(Light light);
    Light front() const { return m_front; }

protected:
    void changeEvent(QEvent *event) override;

private:
    void nameAfterState();

    QLabel *m_images[3];
    Light m_front = Light::NotConnected;
};

// The 32 x 32 picture the window shows as its icon.
QPixmap windowIconPixmap();
