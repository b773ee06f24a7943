/*
 * Measures, on thirty hand-written legal queries, whether the built-in embedding ranks meaning
 * above shared words. Each MeaningCase pairs a query with an answer in other words and a lookalike
 * that reuses the query's words in an everyday sense. The fixture skips when the word-vector
 * resource is absent and otherwise builds the default AppleEmbeddingProvider. The test stores all
 * sixty passages. For each query it compares the query vector's cosine similarity to both passages
 * and also runs an ordinary keyword search. It counts how often each method puts the answer first,
 * then asserts a floor on the first count and a lead over the second.
 */
#include "SemanticRerankFixture.h"

#include "App/Semantic/AppleEmbeddingProvider.h"
#include "App/Semantic/WordVectorTable.h"
#include "Model/ResultSortOrder.h"
#include "Model/SearchResultFilters.h"
#include "Query/SearchQueryPlan.h"
#include "Query/SemanticScoring.h"

#include <cstdio>

namespace {

// A query, a passage that answers it in other words, and a passage that shares its words
// but means something else.
struct MeaningCase {
    // Used twice per case: embedded with embedQuery, and parsed into a keyword search over all
    // stored passages.
    const char *query;
    // Mostly avoids the query's words beyond small ones such as "the", so only meaning can rank it
    // first.
    const char *answer;
    // Repeats the query's content words in another sense, which tends to put it first in keyword
    // order.
    const char *lookalike;
};

// Legal work is full of words with an everyday sense, which is where keyword order goes
// wrong and ranking by meaning is meant to help.
const MeaningCase meaningCases[] = {
    {"appeal the sentence",
     "The convicted man asked a higher tribunal to reduce the prison term the judge imposed after the guilty verdict.",
     "Her writing has wide appeal: every sentence is short, and the grammar teacher reads them aloud to the class."},
    {"court hearing date",
     "The judge scheduled the parties to appear before the tribunal on the third of May to argue the motion.",
     "After the date at the tennis court she had her hearing tested, because the crowd had been so loud."},
    {"file a suit",
     "The plaintiff's lawyer lodged a complaint against the company in the district court, seeking compensation "
     "for the breach.",
     "He bought a new suit, a tie and a file folder for his first day at the office."},
    {"party to the contract",
     "Each signatory to the agreement is bound by its terms and may enforce the obligations against the other.",
     "We signed a contract with the caterer for the birthday party, with cake, balloons and music for the children."},
    {"criminal charge dismissed",
     "The prosecutor dropped the accusation against the defendant, and the judge ended the case before trial.",
     "The phone's charge ran out, so the teacher dismissed the class early to watch a film about a criminal gang."},
    {"witness testimony at trial",
     "The bystander told the jury under oath what she saw on the night of the robbery.",
     "The clinical trial let patients witness their own progress, and their testimony about the new drug was "
     "collected in surveys."},
    {"bar exam preparation",
     "Law graduates study for months before sitting the licensing test that admits them to practise as attorneys.",
     "Preparation of cocktails at the bar is the final exam of the bartending course, with gin, lime and ice."},
    {"damages for breach",
     "The court awarded the buyer compensation for the money lost when the seller failed to deliver as the "
     "agreement required.",
     "The storm caused damages to the sea wall, and the waves poured through the breach into the harbour."},
    {"custody of the children",
     "After the divorce the judge decided the kids would live with their mother, and the father received "
     "visitation rights.",
     "The museum took custody of the children's paintings and stored them in a cool room away from the light."},
    {"will and testament",
     "Before she died she signed a document leaving her house to her nephew and naming an executor for her estate.",
     "With enough will and stamina, the climber's ascent was a testament to her training and strength."},
    {"plead guilty",
     "The accused admitted the offence in front of the magistrate in exchange for a lighter punishment.",
     "The children plead with their mother for sweets and feel guilty when they eat them all."},
    {"title to the property",
     "The buyer's lawyer checked the land registry to confirm the seller truly owned the house before the sale "
     "closed.",
     "The title of the novel refers to a property of light that the author studied as a young physicist."},
    {"motion to dismiss",
     "The defendant's counsel asked the judge to throw out the lawsuit because the complaint stated no valid claim.",
     "The motion of the waves made him dizzy, and he could not dismiss the feeling of seasickness."},
    {"bail hearing",
     "The arrested man asked the judge to release him from jail until his trial, offering money as security that "
     "he would return.",
     "The sailors bail water out of the boat, and the hearing of the crew suffers from the roar of the engine."},
    {"jury verdict",
     "The twelve citizens deliberated for two days and found the accused not guilty of murder.",
     "The jury of the cooking contest gave its verdict: the lemon tart won first prize."},
    {"estate planning",
     "The couple met their lawyer to arrange how their assets would pass to their heirs and to reduce inheritance "
     "taxes after their deaths.",
     "Planning permission for the housing estate was granted, and builders will start on the new homes in spring."},
    {"counsel for the defense",
     "The accused hired an attorney to represent him against the prosecution's charges.",
     "The football coach's counsel was simple: the defense must stay compact and the goalkeeper must talk."},
    {"power of attorney",
     "She signed a document authorising her son to manage her bank accounts and sign papers on her behalf while "
     "she was ill.",
     "The power of the storm knocked out the lights, and the attorney's office downtown stayed dark for a week."},
    {"legal brief",
     "The lawyers submitted a written argument to the appellate judges, setting out the facts and the precedents "
     "that support their client.",
     "The visit was brief, because the legal limit for parking there is ten minutes, so we hurried back to the car."},
    {"settlement negotiations",
     "The two sides agreed to resolve the dispute out of court, the insurer paying the injured driver a sum in "
     "return for dropping the claim.",
     "Negotiations over the settlement of the new village on the hill, with its houses and farms, went on for "
     "years among the pioneers."},
    {"discovery of documents",
     "Before trial each side must hand over the emails, records and papers relevant to the dispute when the other "
     "requests them.",
     "The discovery of ancient documents in the cave thrilled the archaeologists, who dated the scrolls to the "
     "first century."},
    {"deed to the house",
     "The seller signed the conveyance transferring ownership of the home, and the notary recorded it with the "
     "land registry.",
     "As a good deed, the boy painted the fence of the house next door for the old woman."},
    {"criminal record",
     "He could not get the job because of a previous conviction for theft that appeared in the police check.",
     "The band set a record with its album about a criminal on the run, and the song topped the charts for weeks."},
    {"judge the case",
     "The magistrate will decide the dispute between the neighbours after hearing the evidence of both sides.",
     "Judge the case by its leather and stitching: a good suitcase lasts for decades of travel."},
    {"execution of the contract",
     "Both companies signed the agreement on Monday, and it took effect once the last signature was added.",
     "The execution of the program crashed because the contract between the function and its caller was broken."},
    {"interest on the judgment",
     "The defendant must pay the sum the court awarded plus an annual percentage for every year the payment is "
     "late.",
     "Her interest in painting grew, and she trusted her own judgment about colour and light."},
    {"cross examination of the witness",
     "The defense lawyer questioned the prosecution's eyewitness to expose contradictions in her account.",
     "The medical examination of the cross country runner found nothing wrong; a witness said he had simply "
     "fainted in the heat."},
    {"probation officer",
     "After his release the offender must report every month to the official who supervises his conduct in the "
     "community.",
     "The new police officer is still on probation, so during her first months a sergeant rides with her on "
     "patrol."},
    {"terms of the agreement",
     "The contract obliges the supplier to deliver within thirty days and lets the buyer cancel if it does not.",
     "In terms of weather we are all in agreement: this winter has been the coldest in years."},
    {"plea bargain",
     "The defendant agreed to admit a lesser offence so that the prosecutor would recommend a shorter punishment.",
     "Ignoring the children's plea, the shop sold the last toy train at a bargain price."},
};

class BuiltInEmbeddingQuality : public SemanticRerankFixture {
protected:
    void SetUp() override
    {
        // An empty resource path means the build made no word vectors, so the test is skipped
        // rather than failed.
        if (WordVectorTable::resourcePath().isEmpty())
            GTEST_SKIP() << "The built-in embedding's word vectors were not built: scripts/install-deps fetches "
                            "them, and the next build converts them.";
        // make() with no argument loads the built-in resource itself. A null result here is a
        // failure, not a skip, because the resource path was present.
        m_builtIn = AppleEmbeddingProvider::make();
        ASSERT_NE(m_builtIn, nullptr);
    }

    // Set only when SetUp did not skip, so the test body can use it without a check.
    std::shared_ptr<AppleEmbeddingProvider> m_builtIn;
};

TEST_F(BuiltInEmbeddingQuality, PlacesTheAnsweringPassageAboveTheLookalikeWhereKeywordsCannot)
{
    // Each case adds two documents named by its index, answer-i and lookalike-i. Search results
    // can then be mapped back to their case and role by file name alone.
    QList<Document> documents;
    for (qsizetype i = 0; i < qsizetype(std::size(meaningCases)); ++i) {
        // The table holds plain char strings, converted from UTF-8 wherever they become QStrings.
        documents.append({QStringLiteral("answer-%1.txt").arg(i), QString::fromUtf8(meaningCases[i].answer)});
        documents.append({QStringLiteral("lookalike-%1.txt").arg(i), QString::fromUtf8(meaningCases[i].lookalike)});
    }
    // The searcher opens index.sqlite3 in the fixture folder, where the test expects
    // storeDocuments to have indexed these documents.
    storeDocuments(documents);
    SQLiteIndexStore searcher(m_folder.filePath(QStringLiteral("index.sqlite3")), true);

    // Counts of cases, out of thirty, won by cosine similarity and by keyword order.
    int byMeaning = 0;
    int byKeywords = 0;
    for (qsizetype i = 0; i < qsizetype(std::size(meaningCases)); ++i) {
        const MeaningCase &meaningCase = meaningCases[i];
        // The same query text feeds both embedQuery and SearchQueryPlan::make, so the two rankings
        // judge identical input.
        const QString query = QString::fromUtf8(meaningCase.query);
        const std::optional<std::vector<float>> queryVector =
            awaitInEventLoop(m_builtIn->embedQuery(query, CancellationToken()));
        // The optional is checked here because it is dereferenced in both similarity calls below.
        ASSERT_TRUE(queryVector) << meaningCase.query;
        const std::vector<std::vector<float>> passages = awaitInEventLoop(m_builtIn->embed(
            {QString::fromUtf8(meaningCase.answer), QString::fromUtf8(meaningCase.lookalike)}, CancellationToken()));
        // The batch keeps its input order, so index 0 is the answer and index 1 the lookalike.
        const float answer = SemanticScoring::cosineSimilarity(*queryVector, passages.at(0));
        const float lookalike = SemanticScoring::cosineSimilarity(*queryVector, passages.at(1));
        // The comparison is strict, so a tie counts as a loss for meaning.
        byMeaning += answer > lookalike ? 1 : 0;

        // In keyword order the answer wins when it comes first, or comes at all while the
        // lookalike does not.
        const QStringList found = names(searcher.search(SearchQueryPlan::make(query), {}, 60, 0, false,
                                                        ResultSortOrder::relevance()));
        // indexOf gives -1 for a file the search did not return, which the rule below treats as
        // absent.
        const qsizetype answerPlace = found.indexOf(QStringLiteral("answer-%1.txt").arg(i));
        const qsizetype lookalikePlace = found.indexOf(QStringLiteral("lookalike-%1.txt").arg(i));
        // With the answer at 3 and the lookalike at -1 the case counts. With the answer at 4 and
        // the lookalike at 1 it does not, and a missing answer never counts.
        byKeywords += answerPlace >= 0 && (lookalikePlace < 0 || answerPlace < lookalikePlace) ? 1 : 0;
        // One line per case on standard output keeps the scores and keyword places visible in the
        // log even when the assertions pass. qsizetype is cast to long long to match %lld.
        std::printf("%-34s answer %.3f  lookalike %.3f  keyword places %lld/%lld\n", meaningCase.query, answer,
                    lookalike, static_cast<long long>(answerPlace), static_cast<long long>(lookalikePlace));
    }
    // std::size yields a size_t, matched by %zu.
    std::printf("Answering passage first: %d of %zu by the built-in embedding, %d by keyword order\n", byMeaning,
                std::size(meaningCases), byKeywords);
    // RecordProperty attaches both counts to the results gtest writes for this test, such as its
    // XML report.
    RecordProperty("answeredByMeaning", byMeaning);
    RecordProperty("answeredByKeywords", byKeywords);
    // Word vectors average a word's senses, so a lookalike that holds every word of a short
    // query often wins; what this holds is the present level and the lead over keywords.
    EXPECT_GE(byMeaning, 14);
    // Meaning must win at least ten more cases than keywords. With byKeywords at 5 that means 15,
    // above the floor of 14.
    EXPECT_GE(byMeaning, byKeywords + 10);
}

}
