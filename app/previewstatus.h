// What the preview area says when it cannot show a live picture: one short
// line, translated like the window's other texts.
#pragma once

#include <QString>

class PreviewStatus
{
public:
    enum class Problem
    {
        None,
        NoCamera,    // nothing attached (or no camera library)
        Busy,        // another program holds the camera
        NoMjpg,      // the camera offers no MJPG size
        OpenFailed,  // opening refused, with the library's code
        StartFailed, // the stream did not start, with the library's code
    };

    void SetProblem(Problem problem, int code = 0)
    {
        m_problem = problem;
        m_code = code;
    }
    Problem problem() const { return m_problem; }
    // The settings folder could not be had: the camera's choices are kept in
    // memory only, until the program ends.
    void SetSettingsInMemory(bool inMemory) { m_settingsInMemory = inMemory; }
    // The last photograph could not be saved, and why; empty once one was.
    void SetPhotographProblem(const QString& why) { m_photographProblem = why; }

    // The line shown instead of a picture; empty when there is nothing to say.
    QString Text() const;
    // The lines shown over a picture: the settings note and a photograph that
    // could not be saved; empty when none.
    QString Note() const;
    // Over the last picture while no frame comes.
    static QString StalledText();

private:
    Problem m_problem = Problem::None;
    int m_code = 0;
    bool m_settingsInMemory = false;
    QString m_photographProblem;
};
