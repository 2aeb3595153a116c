// Captures what the code under test prints to standard output.
#pragma once

#include <QByteArray>
#include <stdio.h>
#include <unistd.h>

class StdoutCapture
{
public:
    StdoutCapture()
    {
        fflush(stdout);
        m_file = tmpfile();
        m_saved = dup(STDOUT_FILENO);
        dup2(fileno(m_file), STDOUT_FILENO);
    }
    ~StdoutCapture() { finish(); }

    // What was printed so far, while capturing goes on.
    QByteArray peek()
    {
        if (m_saved < 0)
            return m_text;
        fflush(stdout);
        QByteArray text;
        char buf[4096];
        ssize_t n;
        off_t at = 0;
        while ((n = pread(fileno(m_file), buf, sizeof(buf), at)) > 0) {
            text.append(buf, static_cast<int>(n));
            at += n;
        }
        return text;
    }

    // Restores standard output and answers what was printed meanwhile.
    QByteArray finish()
    {
        if (m_saved >= 0) {
            fflush(stdout);
            dup2(m_saved, STDOUT_FILENO);
            close(m_saved);
            m_saved = -1;
            fseek(m_file, 0, SEEK_SET);
            char buf[4096];
            size_t n;
            while ((n = fread(buf, 1, sizeof(buf), m_file)) > 0)
                m_text.append(buf, static_cast<int>(n));
            fclose(m_file);
            m_file = nullptr;
        }
        return m_text;
    }

private:
    FILE* m_file = nullptr;
    int m_saved = -1;
    QByteArray m_text;
};
