/*
 * Stores the flag, emitting changed only when the value actually differs.
 */
#include "app/ShowingProjectsList.h"

void ShowingProjectsList::set(bool value)
{
    if (m_value == value)
        return;
    m_value = value;
    emit changed(value);
}
