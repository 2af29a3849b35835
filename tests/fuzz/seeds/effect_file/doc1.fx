technique Name
{
    pass Name
    {
        <state assignments>
    }
}
