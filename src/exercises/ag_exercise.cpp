/*
 * Draws weight targets for an exercise at random from a candidate list that empties as targets are
 * used, and judges each attempt from its late samples. reset builds the candidates and picks the
 * first target. Each attempt clears the tail, keeps samples in the course and the tail window,
 * then appends the tail's evaluation with its course. nextSeries draws again until no candidate is
 * left.
 */
#include "exercises/ag_exercise.h"

#include <algorithm>

namespace velm {

namespace ag {

int TargetRandom::draw(int range)
{
    // The state advances even for an empty range, so every call moves the sequence.
    m_state = m_state * 134775813u + 1u;
    if (range <= 0)
        return 0;
    // Takes the high 32 bits of state times range, giving 0 to range-1 without a modulo: state
    // 2^31 with range 10 gives 5.
    return static_cast<int>((static_cast<std::uint64_t>(m_state) * static_cast<std::uint32_t>(range)) >> 32);
}

TargetRandom &ProgramRandom()
{
    static TargetRandom random;
    return random;
}

void ResetProgramRandom()
{
    ProgramRandom() = TargetRandom();
}

QVector<int> BuildCandidates(int startWeight, int endWeight, int weightStep)
{
    QVector<int> candidates;
    if (weightStep <= 0 || endWeight < startWeight)
        return candidates;
    // 100 to 260 in steps of 50 gives n = 3: 100, 150, 200, 250; an end off the step is left out.
    const int n = (endWeight - startWeight) / weightStep;
    for (int i = 0; i <= n; ++i)
        candidates << startWeight + i * weightStep;
    return candidates;
}

int PickNextTarget(QVector<int> &candidates, TargetRandom &random)
{
    if (candidates.isEmpty())
        return -1;
    // Used slots hold 0, so a weight of 0 counts as used; with none left the loop draws once and
    // -1 follows.
    const auto left = std::count_if(candidates.begin(), candidates.end(), [](int w) { return w != 0; });
    int i = 0;
    do {
        i = random.draw(candidates.size());
    } while (candidates[i] == 0 && left != 0);
    if (left == 0)
        return -1;
    const int target = candidates[i];
    candidates[i] = 0;
    return target;
}

QString TargetText(int target)
{
    return QStringLiteral("%1").arg(target, 3);
}

QVector<int> MinimumRows(const QVector<zf::Attempt> &rows)
{
    QVector<int> marked;
    // For each weight 100 to 1000 in steps of 50, the valid row with the smallest deviation below
    // 100; a tie keeps the earlier row.
    for (int weight = 100; weight <= 1000; weight += 50) {
        double best = 100.0;
        int bestRow = -1;
        for (int r = 0; r < rows.size(); ++r) {
            const zf::Attempt &a = rows[r];
            if (a.valid && a.target == weight && a.deviation < best) {
                best = a.deviation;
                bestRow = r;
            }
        }
        if (bestRow >= 0)
            marked << bestRow;
    }
    std::sort(marked.begin(), marked.end());
    return marked;
}

void AgExercise::reset(int startWeight, int endWeight, int weightStep, int attemptsPerWeight)
{
    m_candidates = BuildCandidates(startWeight, endWeight, weightStep);
    m_attemptsPerWeight = attemptsPerWeight > 0 ? attemptsPerWeight : 1;
    m_attempts.clear();
    m_tail.fill(0);
    m_currentTarget = PickNextTarget(m_candidates);
}

void AgExercise::beginAttempt(int)
{
    m_tail.fill(0);
    m_course.begin(zf::kSamplesPerAttempt);
}

void AgExercise::keepSample(const exercises::Sample &sample)
{
    m_course.keep(sample.index, sample.grams);
    // Only samples inside the tail window reach m_tail.
    if (sample.index >= zf::kTailFirst && sample.index < zf::kTailFirst + zf::kTailCount)
        m_tail[sample.index - zf::kTailFirst] = sample.grams;
}

void AgExercise::judgeAttempt(int rowNumber)
{
    m_attempts << zf::EvaluateTail(m_tail, m_currentTarget, rowNumber);
    m_attempts.last().course = m_course.course();
}

bool AgExercise::nextSeries()
{
    m_currentTarget = PickNextTarget(m_candidates);
    return m_currentTarget != -1;
}

} // namespace ag

} // namespace velm
